/*
 * Holds the part of the codecs that works from a type_index at run time, along with references,
 * layer masks and the wording of errors. The enum and record templates pass their type here, and
 * the functions convert through the names or members registered for it. Registration must
 * therefore come before the first read: reading an unregistered type throws, while writing one
 * gives the plain number for an enum and null for a record.
 */
#include "engine/scene/Codecs.h"

namespace sky {

// The table is built on the first call, so a registration made during static initialisation finds
// it ready whatever order the source files start in.
std::unordered_map<std::type_index, std::vector<std::pair<std::string, long long>>>& EnumTable::table() {
  static std::unordered_map<std::type_index, std::vector<std::pair<std::string, long long>>> t;
  return t;
}

std::unordered_map<std::type_index, std::vector<RecordField>>& RecordTable::table() {
  static std::unordered_map<std::type_index, std::vector<RecordField>> t;
  return t;
}

std::string Describe(const json& j) {
  switch (j.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return std::string("boolean ") + (j.get<bool>() ? "true" : "false");
    case json::value_t::string: {
      std::string s = j.get<std::string>();
      if (s.size() > 40) s = s.substr(0, 40) + "...";
      return "string \"" + s + "\"";
    }
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float: return "number " + j.dump();
    case json::value_t::array: return "an array of " + std::to_string(j.size());
    case json::value_t::object: return "an object";
    default: return "a value";
  }
}

bool ParseObjectRef(const json& j, std::string& id) {
  if (!j.is_string()) return false;
  const std::string& s = j.get_ref<const std::string&>();
  // A lone "#" is refused too, so an id that parses is never empty.
  if (s.size() < 2 || s[0] != '#') return false;
  id = s.substr(1);
  return true;
}

SceneObject& ResolveObject(const json& j, ReadContext& ctx) {
  std::string id;
  if (!ParseObjectRef(j, id)) Expected("a reference \"#id\"", j);
  SceneObject* o = ctx.findObject ? ctx.findObject(id) : nullptr;
  if (!o) throw CodecError("no object with id \"" + id + "\"");
  return *o;
}

json WriteObjectRef(const SceneObject* o) {
  if (!o) return nullptr;
  // This form has no leading "#", so ParseObjectRef refuses it: a reference to an object without
  // an id does not read back.
  if (o->id().empty()) return "(" + o->name() + ")";
  return "#" + o->id();
}

void Codec<LayerMask>::Read(LayerMask& m, const json& j, ReadContext& ctx) {
  if (!j.is_array()) Expected("a list of layer names", j);
  // The mask is gathered in a local, so a bad entry throws with the field still unchanged.
  LayerMask out{0};
  for (size_t i = 0; i < j.size(); ++i) {
    if (j[i].is_number_integer() && j[i].get<long long>() >= 0 && j[i].get<long long>() < 32) {
      // Each entry adds one bit: [0, 3] gives 1 | 8 = 9.
      out.bits |= 1u << j[i].get<int>();  // layer numbers, as a mask is written back
      continue;
    }
    if (!j[i].is_string()) throw CodecError("expected a layer name, found " + Describe(j[i]), "/" + std::to_string(i));
    const std::string name = j[i].get<std::string>();
    int index = -1;
    if (ctx.layers)
      for (size_t k = 0; k < ctx.layers->size(); ++k)
        if ((*ctx.layers)[k] == name) index = static_cast<int>(k);
    if (index < 0) throw CodecError("unknown layer \"" + name + "\" (add it to the scene's \"layers\")", "/" + std::to_string(i));
    out.bits |= 1u << index;
  }
  m = out;
}

json Codec<LayerMask>::Write(const LayerMask& m) {
  json a = json::array();
  for (int i = 0; i < 32; ++i)
    if (m.Contains(i)) a.push_back(i);
  return a;
}

void ReadRecord(void* record, std::type_index type, const json& j, ReadContext& ctx) {
  auto* fields = RecordTable::Find(type);
  if (!fields) throw CodecError(std::string("no codec for type ") + type.name());
  if (!j.is_object()) Expected("an object", j);
  // Only members present in the JSON are touched, so the others keep the values the record came
  // with. When a member fails, those read before it stay written.
  for (auto it = j.begin(); it != j.end(); ++it) {
    const RecordField* f = nullptr;
    for (const auto& rf : *fields)
      if (rf.name == it.key()) f = &rf;
    if (!f) {
      std::string known;
      for (const auto& rf : *fields) known += (known.empty() ? "" : ", ") + rf.name;
      throw CodecError("unknown member \"" + it.key() + "\" (members: " + known + ")", "/" + it.key());
    }
    try {
      f->read(record, it.value(), ctx);
    } catch (CodecError& e) {
      // Each level puts its own key in front: a failure at "/volume" in element 2 of "sounds"
      // becomes "/2/volume" in the array codec and "/sounds/2/volume" here. The catch is by
      // reference, so the bare throw carries the longer path on.
      e.path = "/" + it.key() + e.path;
      throw;
    }
  }
}

json WriteRecord(const void* record, std::type_index type) {
  auto* fields = RecordTable::Find(type);
  if (!fields) return nullptr;
  json o = json::object();
  for (const auto& f : *fields) o[f.name] = f.write(record);
  return o;
}

long long ReadEnum(std::type_index type, const json& j) {
  const auto* names = EnumTable::Find(type);
  if (!names) throw CodecError(std::string("no names registered for enumeration ") + type.name());
  std::string list;
  for (const auto& [n, v] : *names) list += (list.empty() ? "" : ", ") + n;
  if (!j.is_string()) Expected(("one of " + list).c_str(), j);
  const std::string s = j.get<std::string>();
  for (const auto& [n, v] : *names)
    if (n == s) return v;
  throw CodecError("unknown value \"" + s + "\" (one of " + list + ")");
}

std::string EnumKind(std::type_index type) {
  std::string list;
  if (const auto* names = EnumTable::Find(type))
    for (const auto& [n, v] : *names) list += (list.empty() ? "\"" : ", \"") + n + "\"";
  return "one of " + list;
}

std::string RecordKind(std::type_index type) {
  std::string members;
  if (const auto* fields = RecordTable::Find(type))
    for (const auto& f : *fields) members += (members.empty() ? "" : ", ") + f.name + ": " + (f.kind ? f.kind() : "?");
  return "record {" + members + "}";
}

// When two names share a value, the one registered first is written. A value without a name goes
// out as a number, which ReadEnum does not accept, since it takes names only.
json WriteEnum(std::type_index type, long long value) {
  if (const auto* names = EnumTable::Find(type))
    for (const auto& [n, v] : *names)
      if (v == value) return n;
  return value;
}

}  // namespace sky
