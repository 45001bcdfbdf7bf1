/*
 * Turns JSON text into objects of a scene. The two file functions read a file under a size cap and
 * hand it to LoadText, which parses it, opens a batch on the scene and runs a Builder: first the
 * settings, then the objects, their components, the field values and finally the inactive flags.
 * That order lets a field refer to an object or component that comes later in the file. A
 * LoadError thrown on the way carries the place in the file and discards the batch; only a
 * complete build is committed.
 */
#include "engine/scene/SceneLoader.h"

#include <fstream>
#include <set>
#include <sstream>
#include <unordered_set>

#include "engine/core/Scene.h"
#include "engine/scene/Registry.h"
#include "engine/scene/SceneSettings.h"

namespace sky {

// Returns the position of the first layer with this name, or -1 when there is none.
int SceneSettings::LayerIndex(const std::string& name) const {
  for (size_t i = 0; i < layers.size(); ++i)
    if (layers[i] == name) return static_cast<int>(i);
  return -1;
}

// Reads a file in 64 KiB pieces and refuses it once it passes maxBytes; a file of exactly that
// size is accepted. `out` is assigned only on success.
bool ReadFileCapped(const std::string& path, size_t maxBytes, std::string& out, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open the file";
    return false;
  }
  std::string data;
  char buf[1 << 16];
  // The last, short piece makes read() fail although bytes arrived, so gcount() keeps the loop
  // going for it. The next round gets zero bytes and ends it.
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    data.append(buf, static_cast<size_t>(in.gcount()));
    // Checked after each piece, so an oversized file costs at most one piece of memory beyond the
    // limit instead of its full length.
    if (data.size() > maxBytes) {
      error = "file is larger than " + std::to_string(maxBytes) + " bytes";
      return false;
    }
  }
  // Reaching the end also leaves the stream in a failed state; bad() singles out a real read
  // error.
  if (in.bad()) {
    error = "read error";
    return false;
  }
  out = std::move(data);
  return true;
}

namespace {
/// Thrown by the parser's callback at the first value nested deeper than the limit.
struct TooDeep {};
}  // namespace

// Parses JSON that may contain comments. Each kind of failure gets its own message, and a syntax
// error is given a line and column.
bool ParseJsonText(const std::string& text, nlohmann::json& out, std::string& error) {
  // The limit is checked while parsing, before any value that deep exists: copying, walking and
  // destroying a value go as deep as it is nested.
  const nlohmann::json::parser_callback_t limitDepth = [](int depth, nlohmann::json::parse_event_t event,
                                                          nlohmann::json&) {
    // The outermost container has depth 0, so exactly kMaxJsonDepth nested containers are allowed
    // and the next one throws. Plain values raise neither event. Returning false would only drop
    // the value and carry on parsing, hence the exception.
    if ((event == nlohmann::json::parse_event_t::object_start || event == nlohmann::json::parse_event_t::array_start) &&
        depth >= static_cast<int>(kMaxJsonDepth))
      throw TooDeep{};
    return true;
  };
  try {
    out = nlohmann::json::parse(text, limitDepth, true, /*ignore_comments=*/true);
    return true;
  } catch (const TooDeep&) {
    error = "values are nested deeper than " + std::to_string(kMaxJsonDepth) +
            " levels, the limit of a file the game reads (an object's children nest two levels each)";
    return false;
  } catch (const nlohmann::json::parse_error& e) {
    size_t line = 1, col = 1;
    const size_t end = std::min<size_t>(e.byte > 0 ? e.byte - 1 : 0, text.size());
    for (size_t i = 0; i < end; ++i) {
      if (text[i] == '\n') {
        ++line;
        col = 1;
      } else {
        ++col;
      }
    }
    std::string what = e.what();
    // nlohmann prefixes its own "[json.exception.parse_error.101] parse error at line ..: "
    if (auto p = what.find(": "); p != std::string::npos && what.rfind("[json.exception", 0) == 0) what = what.substr(p + 2);
    error = "JSON syntax error at line " + std::to_string(line) + ", column " + std::to_string(col) + ": " + what;
    return false;
  } catch (const std::exception& e) {
    // Covers the library's other exceptions, such as a number too large to store.
    error = std::string("JSON error: ") + e.what();
    return false;
  }
}

namespace {

// Stops a build. `path` is the slash-separated place in the file, such as /objects/0/components/1,
// and is empty for the top level.
struct LoadError {
  std::string path;
  std::string reason;
};

// Stream output drops trailing zeros: 0.02 prints as "0.02", where std::to_string would give
// "0.020000".
std::string FormatSeconds(float seconds) {
  std::ostringstream text;
  text << seconds;
  return text.str();
}

std::string Key(const std::string& parent, const std::string& k) { return parent + "/" + k; }
std::string Index(const std::string& parent, size_t i) { return parent + "/" + std::to_string(i); }

// Builds one file's content. It keeps pointers into the JSON given to Build and references to the
// scene and settings, so all of them must outlive it. ReadSettings has to run before Build,
// because layer names are looked up in the settings.
class Builder {
 public:
  Builder(Scene& scene, SceneSettings& settings) : scene_(scene), settings_(settings) {}

  // Absent keys keep the defaults of SceneSettings. Unknown keys are errors, so a misspelled one
  // is reported instead of being silently ignored.
  void ReadSettings(const json& root) {
    static const std::set<std::string> known{"fixedDeltaTime", "gravity", "layers", "materials", "settings", "objects"};
    if (!root.is_object()) throw LoadError{"", "expected a JSON object at the top, found " + Describe(root)};
    for (auto it = root.begin(); it != root.end(); ++it)
      if (!known.count(it.key()))
        throw LoadError{"/" + it.key(), "unknown top-level key (known: fixedDeltaTime, gravity, layers, materials, settings, objects)"};
    ReadContext none;
    Decode(root, "fixedDeltaTime", settings_.fixedDeltaTime, "", none);
    // The negated comparison is also true for NaN, which a plain "less than" would let through.
    if (!(settings_.fixedDeltaTime >= Scene::kMinFixedDeltaTime) || settings_.fixedDeltaTime > Scene::kMaxFixedDeltaTime)
      throw LoadError{"/fixedDeltaTime", "the physics step must be " + FormatSeconds(Scene::kMinFixedDeltaTime) +
                                             " to " + FormatSeconds(Scene::kMaxFixedDeltaTime) + " seconds"};
    Decode(root, "gravity", settings_.gravity, "", none);
    if (root.contains("layers")) {
      Decode(root, "layers", settings_.layers, "", none);
      if (settings_.layers.empty() || settings_.layers.size() > 32)
        throw LoadError{"/layers", "expected 1 to 32 layer names"};
      // LayerIndex returns the first match, so a repeated name would leave the later layer
      // unreachable by name.
      std::unordered_set<std::string> seen;
      for (size_t i = 0; i < settings_.layers.size(); ++i)
        if (!seen.insert(settings_.layers[i]).second) throw LoadError{Index("/layers", i), "duplicate layer name"};
    }
    if (root.contains("materials")) {
      if (!root["materials"].is_object()) throw LoadError{"/materials", "expected an object of materials by name"};
      // Kept as raw JSON; only the outer shape is checked here.
      settings_.materials = root["materials"];
    }
    if (root.contains("settings")) {
      if (!root["settings"].is_object()) throw LoadError{"/settings", "expected an object"};
      settings_.settings = root["settings"];
    }
  }

  // Creates all objects first and then makes three passes over pending_. A file without "objects"
  // is valid and creates nothing.
  void Build(const json& root) {
    if (!root.contains("objects")) return;
    const json& objects = root["objects"];
    if (!objects.is_array()) throw LoadError{"/objects", "expected an array of objects, found " + Describe(objects)};
    // Depth first, each object before its children, in file order: a loop, not a recursion,
    // since the depth is the file's.
    struct Next {
      const json* data;
      std::string path;
      SceneObject* parent;
    };
    std::vector<Next> stack;
    // Pushed in reverse so that the first object is popped first. With A (children B and C)
    // followed by D, the stack gives A, B, C, D. The countdown also copes with an empty array,
    // where an unsigned i must not go below zero.
    for (size_t i = objects.size(); i-- > 0;) stack.push_back({&objects[i], Index("/objects", i), nullptr});
    while (!stack.empty()) {
      // Moved out before the pop, since the pushes further down may reallocate the stack while
      // path and parent are still needed.
      Next next = std::move(stack.back());
      stack.pop_back();
      SceneObject* created = CreateObject(*next.data, next.path, next.parent);
      const json& o = *next.data;
      if (!o.contains("children")) continue;
      const json& children = o["children"];
      const std::string childrenPath = Key(next.path, "children");
      if (!children.is_array()) throw LoadError{childrenPath, "expected an array of objects, found " + Describe(children)};
      for (size_t i = children.size(); i-- > 0;) stack.push_back({&children[i], Index(childrenPath, i), created});
    }
    // Each pass finishes for all objects before the next begins: a field may refer to a component
    // of a later object, and deactivation waits until the field values are in.
    for (auto& p : pending_) CreateComponents(p);
    for (auto& p : pending_) ReadFields(p);
    for (auto& p : pending_)
      if (!p.active) p.object->SetActive(false);
  }

 private:
  // A component that exists but has not had its fields read. `data` points into the file's JSON,
  // and `path` is kept for error messages.
  struct PendingComponent {
    Component* component;
    const TypeInfo* type;
    const json* data;
    std::string path;
  };
  // What the later passes need to know about a created object. `active` is held here instead of
  // being applied at once.
  struct PendingObject {
    SceneObject* object;
    const json* data;
    std::string path;
    bool active = true;
    std::vector<PendingComponent> components;
  };

  template <class V>
  void Decode(const json& obj, const std::string& key, V& out, const std::string& path, ReadContext& ctx) {
    // An absent key leaves `out` alone, so callers put the default there beforehand.
    if (!obj.contains(key)) return;
    try {
      Codec<V>::Read(out, obj[key], ctx);
    } catch (const CodecError& e) {
      // The codec knows only the place inside the value, so the path of the key is put in front of
      // it.
      throw LoadError{Key(path, key) + e.path, e.what()};
    }
  }

  // findObject captures this Builder and `layers` points into its settings, so a context is for
  // use during the build only.
  ReadContext Context() {
    ReadContext ctx;
    ctx.findObject = [this](const std::string& id) { return scene_.FindById(id); };
    ctx.layers = &settings_.layers;
    return ctx;
  }

  /// One object of the file without its children.
  SceneObject* CreateObject(const json& o, const std::string& path, SceneObject* parent) {
    static const std::set<std::string> known{"id", "name", "tag", "layer", "active", "position",
                                             "rotation", "scale", "components", "children"};
    if (!o.is_object()) throw LoadError{path, "expected an object, found " + Describe(o)};
    for (auto it = o.begin(); it != o.end(); ++it)
      if (!known.count(it.key()))
        throw LoadError{Key(path, it.key()),
                        "unknown object key (known: id, name, tag, layer, active, position, rotation, scale, components, children)"};
    ReadContext ctx = Context();
    std::string name = "Object";
    Decode(o, "name", name, path, ctx);
    // The object exists before the rest of its data is checked; if a later check throws,
    // LoadText's DiscardBatch deals with it.
    SceneObject* obj = scene_.CreateObject(name, parent ? &parent->transform() : nullptr);
    if (o.contains("id")) {
      std::string id;
      Decode(o, "id", id, path, ctx);
      // Most of these characters have a meaning in object paths: with an id "a.b", the path "#a.b"
      // would be read as property b of object a.
      if (id.empty() || id.find_first_of("#/.[] ") != std::string::npos)
        throw LoadError{Key(path, "id"), "an id must be non-empty without '#', '/', '.', '[', ']' or spaces"};
      // ids_ holds the ids of this file alone, so this finds repeats within it.
      if (!ids_.insert(id).second) throw LoadError{Key(path, "id"), "duplicate id \"" + id + "\""};
      scene_.SetId(*obj, id);
    }
    std::string tag = "Untagged";
    Decode(o, "tag", tag, path, ctx);
    obj->SetTag(tag);
    if (o.contains("layer")) {
      std::string layer;
      Decode(o, "layer", layer, path, ctx);
      const int index = settings_.LayerIndex(layer);
      if (index < 0) throw LoadError{Key(path, "layer"), "unknown layer \"" + layer + "\" (add it to the scene's \"layers\")"};
      obj->SetLayer(index);
    }
    PendingObject p{obj, &o, path};
    Decode(o, "active", p.active, path, ctx);
    // Absent keys leave the object at its parent's origin, unrotated and at scale 1, since the
    // values are applied as local ones.
    vec3 position{0.0f}, scale{1.0f};
    quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    Decode(o, "position", position, path, ctx);
    Decode(o, "rotation", rotation, path, ctx);
    Decode(o, "scale", scale, path, ctx);
    obj->transform().SetLocalPosition(position);
    obj->transform().SetLocalRotation(rotation);
    obj->transform().SetLocalScale(scale);
    pending_.push_back(std::move(p));
    return obj;
  }

  void CreateComponents(PendingObject& p) {
    const json& o = *p.data;
    if (!o.contains("components")) return;
    const json& list = o["components"];
    const std::string listPath = Key(p.path, "components");
    if (!list.is_array()) throw LoadError{listPath, "expected an array of components, found " + Describe(list)};
    for (size_t i = 0; i < list.size(); ++i) {
      const json& c = list[i];
      const std::string path = Index(listPath, i);
      if (!c.is_object()) throw LoadError{path, "expected a component object, found " + Describe(c)};
      // The contains() test must come first: on a const JSON object, operator[] requires the key
      // to exist.
      if (!c.contains("type") || !c["type"].is_string()) throw LoadError{path + "/type", "every component needs a \"type\" string"};
      const std::string typeName = c["type"].get<std::string>();
      const TypeInfo* type = Registry::Instance().Find(typeName);
      if (!type) throw LoadError{path + "/type", "unknown component type \"" + typeName + "\""};
      // Registry::Type sets a factory only for types that can be default-constructed; the others
      // can be registered but not created here.
      if (!type->factory) throw LoadError{path + "/type", "component type \"" + typeName + "\" cannot be created from a scene file"};
      // The object takes the component over, and the returned pointer is kept for the field pass.
      Component* comp = p.object->AddComponent(type->factory());
      p.components.push_back({comp, type, &c, path});
    }
  }

  // Sets the fields of one object's components. JSON objects iterate in key order, not file order,
  // so a setter cannot count on fields arriving as they were written.
  void ReadFields(PendingObject& p) {
    ReadContext ctx = Context();
    for (auto& pc : p.components) {
      for (auto it = pc.data->begin(); it != pc.data->end(); ++it) {
        const std::string& key = it.key();
        // "type" and "enabled" are handled before the field lookup, so a registered field with
        // either name could not be set from a file.
        if (key == "type") continue;
        if (key == "enabled") {
          bool enabled = true;
          Decode(*pc.data, "enabled", enabled, pc.path, ctx);
          pc.component->SetEnabled(enabled);
          continue;
        }
        const FieldInfo* f = pc.type->FindField(key);
        if (!f) {
          std::string known;
          // State fields are left out of the suggestions because the next check would refuse them.
          for (const auto& fi : pc.type->fields)
            if (fi.access == FieldAccess::Editor) known += (known.empty() ? "" : ", ") + fi.name;
          throw LoadError{Key(pc.path, key), "unknown field of " + pc.type->name + " (fields: " + known + ")"};
        }
        if (f->access == FieldAccess::State)
          throw LoadError{Key(pc.path, key), pc.type->name + "." + key + " is run-time state and cannot be set in a scene file"};
        try {
          // Field setters may throw exceptions of their own, hence the second handler. CodecError
          // is caught first because it also tells the place inside the value.
          f->read(*pc.component, it.value(), ctx);
        } catch (const CodecError& e) {
          throw LoadError{Key(pc.path, key) + e.path, e.what()};
        } catch (const std::exception& e) {
          throw LoadError{Key(pc.path, key), e.what()};
        }
      }
    }
  }

  Scene& scene_;
  SceneSettings& settings_;
  std::unordered_set<std::string> ids_;
  std::vector<PendingObject> pending_;
};

}  // namespace

// Builds the text into the scene, either beside what is there or, with `replace`, in its place.
// `name` is used in messages and stored as the settings' file.
LoadResult SceneLoader::LoadText(Scene& scene, const std::string& text, const std::string& name, bool replace) {
  LoadResult result;
  json root;
  std::string error;
  if (!ParseJsonText(text, root, error)) {
    result.error = name + ": " + error;
    return result;
  }
  // Allocated separately, so the reference the Builder holds stays valid until the scene takes
  // ownership below.
  auto settings = std::make_unique<SceneSettings>();
  settings->file = name;
  Builder builder(scene, *settings);
  scene.BeginBatch();
  try {
    builder.ReadSettings(root);
    builder.Build(root);
  } catch (const LoadError& e) {
    scene.DiscardBatch();
    // Keys and values of the file are quoted as they are: a line break in one stays escaped.
    result.error = EscapeControls(name + ": at " + (e.path.empty() ? "/" : e.path) + ": " + e.reason);
    return result;
  }
  // The old content is cleared only once the new one has been built without error, so a faulty
  // file does not cost the running scene.
  if (replace) scene.Clear();
  // Has to come before the move on the next line, which leaves `settings` null.
  scene.time().fixedDeltaTime = settings->fixedDeltaTime;
  scene.AddService(std::move(settings));
  scene.CommitBatch();
  result.ok = true;
  return result;
}

// Adds the file's objects to what the scene already holds.
LoadResult SceneLoader::LoadFile(Scene& scene, const std::string& path) {
  std::string text, error;
  if (!ReadFileCapped(path, kMaxFileBytes, text, error)) return {false, path + ": " + error};
  return LoadText(scene, text, path, false);
}

// Replaces the scene's content with the file's; a file that cannot be read returns before the
// scene is touched.
LoadResult SceneLoader::LoadNextFile(Scene& scene, const std::string& path) {
  std::string text, error;
  if (!ReadFileCapped(path, kMaxFileBytes, text, error)) return {false, path + ": " + error};
  return LoadText(scene, text, path, true);
}

}  // namespace sky
