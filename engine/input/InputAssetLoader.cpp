/*
 * Turns the JSON text of an action asset into plain definition records, or into one error that
 * names the source, the place in the document and the reason. LoadFile reads the bytes and passes
 * them to Parse, which checks size and nesting, parses, and has ReadAsset walk the tree. Each
 * reader is given the JSON path of its value, so Fail can report it from deep inside by throwing
 * AssetError; the first problem ends the load. Order matters twice: a map's actions are read
 * before its bindings, and groups are checked once the schemes are known.
 */
#include "engine/input/InputAssetLoader.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <set>
#include <system_error>

#include <nlohmann/json.hpp>

#include "engine/input/InputLayout.h"

namespace sky {

namespace {

using nlohmann::json;

/// Thrown inside the loader only, caught in Parse.
struct AssetError {
  std::string path;
  std::string reason;
};

// Being noreturn lets callers go on as if the check had passed: Require dereferences its pointer
// right after the null test. AssetError does not derive from std::exception, so Parse needs a
// separate catch for it.
[[noreturn]] void Fail(const std::string& path, std::string reason) { throw AssetError{path, std::move(reason)}; }

std::string Describe(const json& value) {
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "a boolean";
    case json::value_t::string: return "a string";
    case json::value_t::array: return "an array";
    case json::value_t::object: return "an object";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float: return "a number";
    default: return "an unsupported value";
  }
}

std::string Field(const std::string& path, std::string_view key) { return path + "." + std::string(key); }
std::string Index(const std::string& path, std::size_t i) { return path + "[" + std::to_string(i) + "]"; }

// Refuses keys outside `allowed`, so a misspelled optional field is an error and not silently
// ignored: "bindigs" in the first map fails at $.maps[0].bindigs. Run it before Optional or
// Require, which rely on the value being an object. The library keeps keys sorted, so of several
// unknown keys the alphabetically first is reported.
const json& RequireObject(const json& value, const std::string& path, std::initializer_list<std::string_view> allowed) {
  if (!value.is_object()) Fail(path, "expected an object, found " + Describe(value));
  for (const auto& item : value.items()) {
    if (std::find(allowed.begin(), allowed.end(), item.key()) == allowed.end()) {
      std::string list;
      for (auto key : allowed) list += (list.empty() ? "" : ", ") + std::string(key);
      Fail(Field(path, item.key()), "unknown field (expected one of: " + list + ")");
    }
  }
  return value;
}

// Null means the key is absent. A key holding a JSON null still gives a pointer, so "groups": null
// reaches the type check and fails there. The pointer refers into the parsed tree and is valid
// only while that tree lives.
const json* Optional(const json& object, std::string_view key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

const json& Require(const json& object, const std::string& path, std::string_view key) {
  const json* value = Optional(object, key);
  if (value == nullptr) Fail(Field(path, key), "missing");
  return *value;
}

std::string ReadName(const json& value, const std::string& path) {
  if (!value.is_string()) Fail(path, "expected a string, found " + Describe(value));
  std::string text = value.get<std::string>();
  if (text.empty()) Fail(path, "must not be empty");
  return text;
}

bool ReadBool(const json& value, const std::string& path) {
  if (!value.is_boolean()) Fail(path, "expected true or false, found " + Describe(value));
  return value.get<bool>();
}

const json& RequireArray(const json& value, const std::string& path) {
  if (!value.is_array()) Fail(path, "expected an array, found " + Describe(value));
  return value;
}

// An absent field and an empty array both give an empty list. Names keep their file order,
// duplicates included; matching them to control schemes is left to CheckGroups, because the
// schemes are read after the maps.
std::vector<std::string> ReadGroups(const json& object, const std::string& path) {
  std::vector<std::string> groups;
  if (const json* value = Optional(object, "groups")) {
    const std::string groupsPath = Field(path, "groups");
    RequireArray(*value, groupsPath);
    for (std::size_t i = 0; i < value->size(); ++i) groups.push_back(ReadName((*value)[i], Index(groupsPath, i)));
  }
  return groups;
}

/// Processors of a binding whose values are vectors (or not), checked against that.
std::vector<InputProcessor> ReadProcessors(const json& object, const std::string& path, bool vectorValues) {
  std::vector<InputProcessor> processors;
  const json* value = Optional(object, "processors");
  if (value == nullptr) return processors;
  const std::string processorsPath = Field(path, "processors");
  if (!value->is_string()) Fail(processorsPath, "expected a string such as \"scaleVector2(x=0.25,y=0.25)\", found " + Describe(*value));
  std::string error;
  if (!InputProcessor::ParseList(value->get<std::string>(), processors, error)) Fail(processorsPath, error);
  // One processor of the wrong kind refuses the whole binding. For a composite, the binding's own
  // list must take vectors, while the lists of its parts must take single numbers.
  for (const auto& processor : processors) {
    if (processor.TakesVector2() != vectorValues) {
      Fail(processorsPath, vectorValues ? "this binding gives a vector; use a Vector2 processor such as scaleVector2"
                                        : "this binding gives one number; use scale or invert, not a Vector2 processor");
    }
  }
  return processors;
}

/// Checks `layout/control` and returns the control's description.
const ControlLayout& ReadPath(const json& object, const std::string& path, std::string& out) {
  const std::string pathPath = Field(path, "path");
  out = ReadName(Require(object, path, "path"), pathPath);
  const auto slash = out.find('/');
  // Exactly one slash with text on both sides gets through. keyboard/space has slash = 8 and
  // splits into keyboard and space; /space fails on slash == 0, keyboard/ on slash + 1 == 9 ==
  // size, and a/b/c on the second find.
  if (slash == std::string::npos || slash == 0 || slash + 1 == out.size() || out.find('/', slash + 1) != std::string::npos) {
    Fail(pathPath, "'" + out + "' is not device/control (e.g. keyboard/space)");
  }
  const std::string layout = out.substr(0, slash);
  const std::string control = out.substr(slash + 1);
  if (FindLayout(layout) == nullptr) Fail(pathPath, "unknown device '" + layout + "' (expected one of: " + KnownLayoutNames() + ")");
  const ControlLayout* found = FindControlLayout(layout, control);
  if (found == nullptr) Fail(pathPath, "'" + layout + "' has no control '" + control + "'");
  return *found;
}

ActionDefinition ReadAction(const json& value, const std::string& path) {
  RequireObject(value, path, {"name", "type", "expectedControlType", "initialStateCheck"});
  ActionDefinition action;
  action.name = ReadName(Require(value, path, "name"), Field(path, "name"));
  const std::string typePath = Field(path, "type");
  const std::string type = ReadName(Require(value, path, "type"), typePath);
  if (type == "button") action.type = ActionType::Button;
  else if (type == "value") action.type = ActionType::Value;
  else if (type == "passThrough") action.type = ActionType::PassThrough;
  else Fail(typePath, "'" + type + "' is not button, value or passThrough");

  const std::string expectedPath = Field(path, "expectedControlType");
  // A button action may leave the field out and keeps the Button default of ActionDefinition. For
  // value and passThrough that default would stand in for a choice the file never made, so they
  // must name a type.
  if (const json* expected = Optional(value, "expectedControlType")) {
    const std::string text = ReadName(*expected, expectedPath);
    const auto parsed = ParseControlType(text);
    if (!parsed) Fail(expectedPath, "'" + text + "' is not Button, Axis or Vector2");
    action.expectedControlType = *parsed;
    if (action.type == ActionType::Button && *parsed != ControlType::Button) {
      Fail(expectedPath, "a button action expects Button; use a value action for " + text);
    }
  } else if (action.type != ActionType::Button) {
    Fail(expectedPath, "missing (a " + type + " action must say Button, Axis or Vector2)");
  }
  // The default follows the type: true for value, false for button and passThrough. It is set
  // before the optional field is read, so that the field can override it either way.
  action.initialStateCheck = action.type == ActionType::Value;
  if (const json* check = Optional(value, "initialStateCheck")) {
    action.initialStateCheck = ReadBool(*check, Field(path, "initialStateCheck"));
  }
  return action;
}

// The allowed keys are the union of two shapes, plain and composite; the presence of "composite"
// picks one, and each branch then refuses the other's fields itself. `actions` must already hold
// every action of the map, because the expected control type is taken from there.
BindingDefinition ReadBinding(const json& value, const std::string& path, const std::vector<ActionDefinition>& actions) {
  RequireObject(value, path, {"name", "action", "path", "groups", "processors", "composite", "mode", "parts"});
  BindingDefinition binding;
  if (const json* name = Optional(value, "name")) binding.name = ReadName(*name, Field(path, "name"));
  const std::string actionPath = Field(path, "action");
  binding.action = ReadName(Require(value, path, "action"), actionPath);
  const auto action = std::find_if(actions.begin(), actions.end(), [&](const ActionDefinition& a) { return a.name == binding.action; });
  if (action == actions.end()) Fail(actionPath, "no action '" + binding.action + "' in this map");
  const ControlType expected = action->expectedControlType;
  binding.groups = ReadGroups(value, path);

  const json* composite = Optional(value, "composite");
  if (composite == nullptr) {
    for (const char* key : {"mode", "parts"}) {
      if (Optional(value, key) != nullptr) Fail(Field(path, key), "only a composite binding has this field");
    }
    const ControlLayout& control = ReadPath(value, path, binding.path);
    if (!CanFeed(control.type, expected)) {
      Fail(Field(path, "path"), "'" + binding.path + "' gives " + ToString(control.type) + " but action '" + binding.action +
                                    "' expects " + ToString(expected));
    }
    // Processors are matched to what the control gives, not to what the action expects.
    binding.processors = ReadProcessors(value, path, control.type == ControlType::Vector2);
    return binding;
  }

  binding.isComposite = true;
  if (Optional(value, "path") != nullptr) Fail(Field(path, "path"), "a composite binding has parts instead of a path");
  const std::string compositePath = Field(path, "composite");
  const std::string kind = ReadName(*composite, compositePath);
  if (kind != "2DVector") Fail(compositePath, "'" + kind + "' is not a known composite (expected 2DVector)");
  if (expected != ControlType::Vector2) {
    Fail(compositePath, "a 2DVector composite gives Vector2 but action '" + binding.action + "' expects " + ToString(expected));
  }
  if (const json* mode = Optional(value, "mode")) {
    const std::string modePath = Field(path, "mode");
    const std::string text = ReadName(*mode, modePath);
    if (text == "digitalNormalized") binding.mode = CompositeMode::DigitalNormalized;
    else if (text == "digital") binding.mode = CompositeMode::Digital;
    else if (text == "analog") binding.mode = CompositeMode::Analog;
    else Fail(modePath, "'" + text + "' is not digitalNormalized, digital or analog");
  }
  binding.processors = ReadProcessors(value, path, true);
  const std::string partsPath = Field(path, "parts");
  const json& parts = RequireArray(Require(value, path, "parts"), partsPath);
  if (parts.empty()) Fail(partsPath, "a composite needs at least one part");
  // Nothing requires all four directions or forbids repeats: a lone up part is accepted, and so
  // are two up parts with different keys.
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string partPath = Index(partsPath, i);
    RequireObject(parts[i], partPath, {"part", "path", "groups", "processors"});
    CompositePartBinding part;
    const std::string whichPath = Field(partPath, "part");
    const std::string which = ReadName(Require(parts[i], partPath, "part"), whichPath);
    bool known = false;
    // Comparing through ToString keeps the accepted spelling and the printed one the same. A new
    // CompositePart must also be added to this list, or files cannot use it.
    for (CompositePart p : {CompositePart::Up, CompositePart::Down, CompositePart::Left, CompositePart::Right}) {
      if (which == ToString(p)) {
        part.part = p;
        known = true;
      }
    }
    if (!known) Fail(whichPath, "'" + which + "' is not up, down, left or right");
    const ControlLayout& control = ReadPath(parts[i], partPath, part.path);
    if (control.type == ControlType::Vector2) Fail(Field(partPath, "path"), "a composite part takes a Button or Axis control, not '" + part.path + "'");
    part.groups = ReadGroups(parts[i], partPath);
    part.processors = ReadProcessors(parts[i], partPath, false);
    binding.parts.push_back(std::move(part));
  }
  return binding;
}

MapDefinition ReadMap(const json& value, const std::string& path) {
  RequireObject(value, path, {"name", "actions", "bindings"});
  MapDefinition map;
  map.name = ReadName(Require(value, path, "name"), Field(path, "name"));
  const std::string actionsPath = Field(path, "actions");
  const json& actions = RequireArray(Require(value, path, "actions"), actionsPath);
  for (std::size_t i = 0; i < actions.size(); ++i) {
    ActionDefinition action = ReadAction(actions[i], Index(actionsPath, i));
    // Bindings refer to actions by name, so names must be unique: InputActionMap would give both
    // namesakes the same bindings, and its FindAction would return only the first.
    for (const auto& other : map.actions) {
      if (other.name == action.name) Fail(Field(Index(actionsPath, i), "name"), "a second action named '" + action.name + "'");
    }
    map.actions.push_back(std::move(action));
  }
  if (const json* bindings = Optional(value, "bindings")) {
    const std::string bindingsPath = Field(path, "bindings");
    RequireArray(*bindings, bindingsPath);
    for (std::size_t i = 0; i < bindings->size(); ++i) {
      map.bindings.push_back(ReadBinding((*bindings)[i], Index(bindingsPath, i), map.actions));
    }
  }
  return map;
}

ControlScheme ReadScheme(const json& value, const std::string& path) {
  RequireObject(value, path, {"name", "bindingGroup", "devices"});
  ControlScheme scheme;
  scheme.name = ReadName(Require(value, path, "name"), Field(path, "name"));
  // The group falls back to the scheme's name, so a scheme named Pad without a bindingGroup
  // matches bindings in group Pad. ReadAsset refuses duplicate scheme names only; two schemes may
  // share a group.
  scheme.bindingGroup = scheme.name;
  if (const json* group = Optional(value, "bindingGroup")) scheme.bindingGroup = ReadName(*group, Field(path, "bindingGroup"));
  if (const json* devices = Optional(value, "devices")) {
    const std::string devicesPath = Field(path, "devices");
    RequireArray(*devices, devicesPath);
    for (std::size_t i = 0; i < devices->size(); ++i) {
      const std::string devicePath = Index(devicesPath, i);
      RequireObject((*devices)[i], devicePath, {"device", "isOptional"});
      DeviceRequirement requirement;
      const std::string layoutPath = Field(devicePath, "device");
      requirement.layout = ReadName(Require((*devices)[i], devicePath, "device"), layoutPath);
      if (FindLayout(requirement.layout) == nullptr) {
        Fail(layoutPath, "unknown device '" + requirement.layout + "' (expected one of: " + KnownLayoutNames() + ")");
      }
      if (const json* optional = Optional((*devices)[i], "isOptional")) requirement.isOptional = ReadBool(*optional, Field(devicePath, "isOptional"));
      scheme.devices.push_back(std::move(requirement));
    }
  }
  return scheme;
}

// Without control schemes there is nothing to compare with, so group names of any spelling pass.
// With at least one, every group on a binding or a composite part must equal some scheme's
// bindingGroup, case included.
void CheckGroups(const InputAssetDefinition& asset) {
  if (asset.controlSchemes.empty()) return;
  std::set<std::string> known;
  for (const auto& scheme : asset.controlSchemes) known.insert(scheme.bindingGroup);
  auto check = [&known](const std::vector<std::string>& groups, const std::string& path) {
    for (std::size_t i = 0; i < groups.size(); ++i) {
      if (known.count(groups[i]) == 0) {
        std::string list;
        for (const auto& k : known) list += (list.empty() ? "\"" : ", \"") + k + "\"";
        Fail(Index(Field(path, "groups"), i), "\"" + groups[i] + "\" is no control scheme's binding group (expected " + list + ")");
      }
    }
  };
  for (std::size_t m = 0; m < asset.maps.size(); ++m) {
    const auto& bindings = asset.maps[m].bindings;
    for (std::size_t b = 0; b < bindings.size(); ++b) {
      // The path is rebuilt from indices, as the JSON is not passed in. This works because the
      // readers push each array element or fail, so positions in the records equal those in the
      // file: m = 1, b = 3 gives $.maps[1].bindings[3], and part 0 adds .parts[0].
      const std::string path = Index(Field(Index("$.maps", m), "bindings"), b);
      check(bindings[b].groups, path);
      for (std::size_t p = 0; p < bindings[b].parts.size(); ++p) check(bindings[b].parts[p].groups, Index(Field(path, "parts"), p));
    }
  }
}

InputAssetDefinition ReadAsset(const json& root) {
  const std::string path = "$";
  RequireObject(root, path, {"name", "maps", "controlSchemes"});
  InputAssetDefinition asset;
  asset.name = ReadName(Require(root, path, "name"), Field(path, "name"));
  const std::string mapsPath = Field(path, "maps");
  const json& maps = RequireArray(Require(root, path, "maps"), mapsPath);
  for (std::size_t i = 0; i < maps.size(); ++i) {
    MapDefinition map = ReadMap(maps[i], Index(mapsPath, i));
    for (const auto& other : asset.maps) {
      if (other.name == map.name) Fail(Field(Index(mapsPath, i), "name"), "a second map named '" + map.name + "'");
    }
    asset.maps.push_back(std::move(map));
  }
  if (const json* schemes = Optional(root, "controlSchemes")) {
    const std::string schemesPath = Field(path, "controlSchemes");
    RequireArray(*schemes, schemesPath);
    for (std::size_t i = 0; i < schemes->size(); ++i) {
      ControlScheme scheme = ReadScheme((*schemes)[i], Index(schemesPath, i));
      for (const auto& other : asset.controlSchemes) {
        if (other.name == scheme.name) Fail(Field(Index(schemesPath, i), "name"), "a second control scheme named '" + scheme.name + "'");
      }
      asset.controlSchemes.push_back(std::move(scheme));
    }
  }
  CheckGroups(asset);
  return asset;
}

/// Deepest bracket nesting outside strings and comments; the parser's own limit is the stack.
int NestingDepth(std::string_view text) {
  int depth = 0;
  int deepest = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      // Steps over the string so that brackets in it are not counted. Skipping the character after
      // a backslash keeps an escaped quote from ending the string early. i stops on the closing
      // quote, and the outer ++i moves past it.
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\') ++i;
      }
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      const auto end = text.find("*/", i + 2);
      i = end == std::string_view::npos ? text.size() : end + 1;
    } else if (c == '[' || c == '{') {
      // depth is raised first, so deepest includes the bracket just opened: [[1],{}] goes 1, 2, 1,
      // 2, 1, 0 and gives 2. Kinds of brackets are not matched up here; the parser does that.
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

std::string LineAndColumn(std::string_view text, std::size_t byte) {
  byte = std::min(byte, text.size());
  std::size_t line = 1;
  std::size_t column = 1;
  for (std::size_t i = 0; i + 1 < byte; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace

InputAssetLoadResult InputAssetLoader::Parse(std::string_view text, std::string_view sourceName) {
  InputAssetLoadResult result;
  const std::string source(sourceName);
  // Size and nesting are checked on the raw text, before the parser builds a tree from it. A text
  // exactly at either limit still passes.
  if (text.size() > kMaxFileBytes) {
    result.error = source + ": $: " + std::to_string(text.size()) + " bytes is more than the " + std::to_string(kMaxFileBytes) +
                   " an action asset may have";
    return result;
  }
  if (NestingDepth(text) > kMaxNesting) {
    result.error = source + ": $: nested deeper than " + std::to_string(kMaxNesting) + " levels";
    return result;
  }
  json root;
  try {
    root = json::parse(text.begin(), text.end(), nullptr, true, true);
  } catch (const json::parse_error& e) {
    result.error = source + ": $: not valid JSON at " + LineAndColumn(text, e.byte) + " (" + e.what() + ")";
    return result;
  } catch (const std::exception& e) {
    // Reached by errors without a byte position, such as a number too large for a double (1e999),
    // which the library reports as out_of_range and not as parse_error.
    result.error = source + ": $: not valid JSON (" + e.what() + ")";
    return result;
  }
  try {
    // The asset is assigned only after ReadAsset has returned, so a failed read never leaves a
    // partly filled one in the result.
    result.asset = ReadAsset(root);
  } catch (const AssetError& e) {
    result.error = source + ": " + e.path + ": " + e.reason;
  } catch (const std::exception& e) {
    result.error = source + ": $: " + e.what();
  }
  return result;
}

InputAssetLoadResult InputAssetLoader::LoadFile(const std::string& path) {
  InputAssetLoadResult result;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    result.error = path + ": not a readable file";
    return result;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    result.error = path + ": cannot open the file";
    return result;
  }
  std::string text;
  char buffer[16 * 1024];
  // The last, short read puts the stream in a failed state but still delivers bytes, hence the
  // gcount test: a 20000-byte file comes as 16384, then 3616, then 0, which ends the loop.
  while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(file.gcount()));
    // Tested after each block, so reading an oversized file stops at most one buffer past the
    // limit.
    if (text.size() > kMaxFileBytes) {
      result.error = path + ": $: more than the " + std::to_string(kMaxFileBytes) + " bytes an action asset may have";
      return result;
    }
  }
  // Reaching the end of the file sets eofbit and failbit but not badbit, so a normal finish is not
  // taken for a read error.
  if (file.bad()) {
    result.error = path + ": cannot read the file";
    return result;
  }
  return Parse(text, path);
}

}  // namespace sky
