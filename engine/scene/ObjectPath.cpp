/*
 * Resolves text paths such as #id/Type.field[2].member against a live scene, then reads or writes
 * the value they name as JSON. Parse does the shared work: it splits the path, finds the object,
 * component and field, and checks the steps below the field against its current value. CheckPath
 * stops there, while ReadPath and WritePath fetch the value again and walk it more strictly.
 * CallOperation takes a separate route through the click binding parser. Failures come back as
 * false with a message in the error argument, including the CodecError exceptions that decoding
 * throws.
 */
#include "engine/scene/ObjectPath.h"

#include "engine/core/Scene.h"
#include "engine/scene/ClickBinding.h"
#include "engine/scene/Registry.h"
#include "engine/scene/SceneSettings.h"

namespace sky {

namespace {

// One hop below a field, either an array index or a member name; the half that does not apply is 0
// or empty.
struct Step {
  bool isIndex;
  size_t index;
  std::string member;
};

// The result of Parse. A null `type` means the path names a property of the object itself and only
// `object` and `property` count; otherwise `component`, `type` and `field` are set. The pointers
// are borrowed from the scene and the registry, so it is used within one call and not kept.
struct Parsed {
  SceneObject* object = nullptr;
  std::string property;  ///< object property when no component type is given
  Component* component = nullptr;
  const TypeInfo* type = nullptr;
  std::string field;
  std::vector<Step> steps;
};

// Splits the text after a field name into steps. "[12].x" gives index 12 (close is 3, so i moves
// to 4) and then member "x", which runs to the next '.' or '[' or to the end. Steps found before
// an error stay in the vector.
bool ParseSteps(const std::string& s, std::vector<Step>& steps, std::string& error) {
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '[') {
      const size_t close = s.find(']', i);
      if (close == std::string::npos || close == i + 1) {
        error = "unclosed '[' in path";
        return false;
      }
      const std::string digits = s.substr(i + 1, close - i - 1);
      // Nine digits at most keep the value within 999999999, which fits even a 32-bit unsigned
      // long, so std::stoul cannot throw below.
      if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) {
        error = "index \"" + digits + "\" is not a number";
        return false;
      }
      steps.push_back({true, static_cast<size_t>(std::stoul(digits)), ""});
      i = close + 1;
    } else if (s[i] == '.') {
      size_t end = s.find_first_of(".[", i + 1);
      if (end == std::string::npos) end = s.size();
      if (end == i + 1) {
        error = "empty member name in path";
        return false;
      }
      steps.push_back({false, 0, s.substr(i + 1, end - i - 1)});
      i = end;
    } else {
      error = "unexpected '" + std::string(1, s[i]) + "' in path";
      return false;
    }
  }
  return true;
}

std::string MemberNames(const json& record) {
  std::string names;
  for (auto it = record.begin(); it != record.end(); ++it) names += (names.empty() ? "" : ", ") + it.key();
  return names;
}

/// Follows the steps below the field's value (named `where` in messages). An index past the end
/// of an array stops the walk there with nullptr and no error when `indexMayGrow` (the array
/// may hold it later); everything else that does not fit is an error.
json* Navigate(json& root, const std::vector<Step>& steps, std::string where, std::string& error,
               bool indexMayGrow = false) {
  // The result points into `root`: it lives as long as root does, and assigning through it changes
  // root. With no steps it is root itself.
  json* cur = &root;
  for (const auto& s : steps) {
    if (s.isIndex) {
      if (!cur->is_array()) {
        error = where + " is " + Describe(*cur) + ", not an array: it has no [" + std::to_string(s.index) + "]";
        return nullptr;
      }
      if (s.index >= cur->size()) {
        if (!indexMayGrow)
          error = "index [" + std::to_string(s.index) + "] is outside the array " + where + " (it has " +
                  std::to_string(cur->size()) + ")";
        return nullptr;
      }
      cur = &(*cur)[s.index];
      where += "[" + std::to_string(s.index) + "]";
    } else {
      if (!cur->is_object()) {
        error = where + " is " + Describe(*cur) + ": it has no member \"" + s.member + "\"";
        return nullptr;
      }
      // This test has to come before the subscript below, because operator[] on a non-const JSON
      // object inserts a null member when the key is absent.
      if (!cur->contains(s.member)) {
        error = where + " has no member \"" + s.member + "\" (members: " + MemberNames(*cur) + ")";
        return nullptr;
      }
      cur = &(*cur)[s.member];
      where += "." + s.member;
    }
  }
  return cur;
}

// Resolves a path as far as its field and steps. For "#door/Timer.speed", end is 5 and dot is 11,
// giving id "door", type "Timer" and field "speed". The object must exist and carry the component
// at the time of the call.
bool Parse(Scene& scene, const std::string& path, Parsed& p, std::string& error) {
  if (path.size() < 2 || path[0] != '#') {
    error = "a path starts with \"#id\": \"" + path + "\"";
    return false;
  }
  const size_t end = path.find_first_of("/.", 1);
  const std::string id = path.substr(1, end == std::string::npos ? std::string::npos : end - 1);
  p.object = scene.FindById(id);
  if (!p.object) {
    error = "no object with id \"" + id + "\"";
    return false;
  }
  if (end == std::string::npos) {
    error = "path \"" + path + "\" names an object but no property (try #" + id + ".position)";
    return false;
  }
  if (path[end] == '.') {
    // The whole remainder is the property name, so object properties take no steps:
    // "#id.position.x" is refused as unknown.
    p.property = path.substr(end + 1);
    static const char* known[] = {"position", "localPosition", "localScale", "rotation", "localRotation",
                                  "active", "parent", "name", "tag"};
    for (const char* k : known)
      if (p.property == k) return true;
    error = "unknown object property \"" + p.property + "\"";
    return false;
  }
  const size_t dot = path.find('.', end + 1);
  if (dot == std::string::npos) {
    error = "path \"" + path + "\" needs a field: #id/Type.field";
    return false;
  }
  const std::string typeName = path.substr(end + 1, dot - end - 1);
  p.type = Registry::Instance().Find(typeName);
  if (!p.type) {
    error = "unknown component type \"" + typeName + "\"";
    return false;
  }
  // Matches the exact run-time type, so a component of a derived class is not found under its
  // base's name. If an object has several of one type, the first is used.
  for (const auto& c : p.object->components())
    if (std::type_index(typeid(*c)) == p.type->type) {
      p.component = c.get();
      break;
    }
  if (!p.component) {
    error = "object \"" + id + "\" has no " + typeName;
    return false;
  }
  const size_t fieldEnd = path.find_first_of(".[", dot + 1);
  p.field = path.substr(dot + 1, fieldEnd == std::string::npos ? std::string::npos : fieldEnd - dot - 1);
  if (fieldEnd != std::string::npos && !ParseSteps(path.substr(fieldEnd), p.steps, error)) return false;
  json value;
  // A registered field wins over an extra member of the same name. Types without extra members
  // leave getMember empty, hence the test before the call.
  if (const FieldInfo* f = p.type->FindField(p.field)) {
    value = f->write(*p.component);
  } else if (!(p.type->getMember && p.type->getMember(*p.component, p.field, value))) {
    error = typeName + " has no field \"" + p.field + "\"";
    return false;
  }
  // Members and indexes below the field, against its value now: a misspelled member fails here,
  // with the members there are, as a misspelled field does.
  error.clear();
  // A null result with an empty error means an index the array may reach later, so the path
  // passes; text left over from the caller would make that look like a failure. "items[5]" on
  // three elements passes here, but ReadPath and WritePath walk without the flag and refuse it.
  if (!Navigate(value, p.steps, p.field, error, /*indexMayGrow=*/true) && !error.empty()) return false;
  return true;
}

// Has to cover the names in Parse's `known` list; a name added only there would read as null. A
// root object's parent is also null, the same value WritePath accepts to detach an object.
json ObjectProperty(SceneObject& o, const std::string& prop) {
  Transform& t = o.transform();
  auto v3 = [](vec3 v) { return json::array({v.x, v.y, v.z}); };
  if (prop == "position") return v3(t.position());
  if (prop == "localPosition") return v3(t.localPosition());
  if (prop == "localScale") return v3(t.localScale());
  if (prop == "rotation") return v3(t.eulerAngles());
  if (prop == "localRotation") return v3(t.localEulerAngles());
  if (prop == "active") return o.activeSelf();
  if (prop == "parent") return t.parent() ? WriteObjectRef(&t.parent()->object()) : json(nullptr);
  if (prop == "name") return o.name();
  if (prop == "tag") return o.tag();
  return nullptr;
}

// The context refers to the scene and to the layer names inside its settings service, so it must
// not outlive either. Without that service, `layers` is left as ReadContext initialises it.
ReadContext LiveContext(Scene& scene) {
  ReadContext ctx;
  ctx.findObject = [&scene](const std::string& id) { return scene.FindById(id); };
  if (auto* s = scene.GetService<SceneSettings>()) ctx.layers = &s->layers;
  return ctx;
}

}  // namespace

bool CheckPath(Scene& scene, const std::string& path, std::string& error) {
  Parsed p;
  return Parse(scene, path, p, error);
}

bool ReadPath(Scene& scene, const std::string& path, json& out, std::string& error) {
  Parsed p;
  if (!Parse(scene, path, p, error)) return false;
  if (!p.type) {
    out = ObjectProperty(*p.object, p.property);
    return true;
  }
  json value;
  // Parse decoded this value into a local, so it is fetched again. Calling getMember without a
  // test is possible because Parse accepts an unregistered field only after getMember has
  // succeeded.
  if (const FieldInfo* f = p.type->FindField(p.field))
    value = f->write(*p.component);
  else if (!p.type->getMember(*p.component, p.field, value)) {
    error = "no member \"" + p.field + "\"";
    return false;
  }
  json* at = Navigate(value, p.steps, p.field, error);
  if (!at) return false;
  out = *at;
  return true;
}

bool WritePath(Scene& scene, const std::string& path, const json& value, std::string& error) {
  Parsed p;
  if (!Parse(scene, path, p, error)) return false;
  ReadContext ctx = LiveContext(scene);
  try {
    if (!p.type) {
      Transform& t = p.object->transform();
      if (p.property == "active") {
        bool b = true;
        // Each branch decodes into a local first, so a CodecError is thrown before the object is
        // touched.
        Codec<bool>::Read(b, value, ctx);
        p.object->SetActive(b);
      } else if (p.property == "parent") {
        if (value.is_null())
          t.SetParent(nullptr, true);
        else
          t.SetParent(&ResolveObject(value, ctx).transform(), true);
      } else if (p.property == "name" || p.property == "tag") {
        std::string s;
        Codec<std::string>::Read(s, value, ctx);
        if (p.property == "name")
          p.object->SetName(s);
        else
          p.object->SetTag(s);
      } else {
        vec3 v;
        Codec<vec3>::Read(v, value, ctx);
        // Parse has limited the property to its known names, so exactly one of these five
        // conditions holds.
        if (p.property == "position") t.SetPosition(v);
        if (p.property == "localPosition") t.SetLocalPosition(v);
        if (p.property == "localScale") t.SetLocalScale(v);
        if (p.property == "rotation") t.SetEulerAngles(v);
        if (p.property == "localRotation") t.SetLocalEulerAngles(v);
      }
      return true;
    }
    const FieldInfo* f = p.type->FindField(p.field);
    if (!f) {
      // Extra members are set whole: steps below one can be read but are refused here.
      if (!p.steps.empty() || !p.type->setMember(*p.component, p.field, value)) {
        error = "cannot set \"" + p.field + "\" to " + Describe(value);
        return false;
      }
      return true;
    }
    // Codecs handle complete fields, so a write to a part goes through the whole: with [1, 2, 3]
    // and the step [1], the value 9 makes [1, 9, 3], and all of it is decoded back. An array
    // cannot grow this way, since an index equal to its size is an error.
    json whole = f->write(*p.component);
    json* at = Navigate(whole, p.steps, p.field, error);
    if (!at) return false;
    *at = value;
    f->read(*p.component, whole, ctx);
    return true;
  } catch (const CodecError& e) {
    error = path + (e.path.empty() ? "" : " at " + e.path) + ": " + e.what();
    return false;
  }
}

// Parsing and running share one try block, so a CodecError from either becomes the error text.
bool CallOperation(Scene& scene, const std::string& binding, std::string& error) {
  ReadContext ctx = LiveContext(scene);
  try {
    ClickBinding b = ParseClickBinding(binding, ctx);
    b.Invoke();
    return true;
  } catch (const CodecError& e) {
    error = e.what();
    return false;
  }
}

}  // namespace sky
