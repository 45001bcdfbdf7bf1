/*
 * Keeps the process-wide table of component types, found by name or by C++ type, and matches JSON
 * arguments to the kinds an operation takes. The table owns its entries in registration order, and
 * two maps point at them; each entry is allocated separately, so its address holds while the table
 * grows. Failed lookups give null, which callers must test.
 */
#include "engine/scene/Registry.h"

namespace sky {

const char* ToString(ArgKind kind) {
  switch (kind) {
    case ArgKind::None: return "no argument";
    case ArgKind::Bool: return "a bool";
    case ArgKind::Int: return "an int";
    case ArgKind::Float: return "a float";
    case ArgKind::String: return "a string";
  }
  return "?";
}

// Int takes whole numbers in the 32-bit range, so 2147483648 is refused, and so is 3.0, which JSON
// stores as floating point. Float takes both 3 and 3.0.
bool ArgFits(ArgKind kind, const json& v) {
  switch (kind) {
    case ArgKind::None: return v.is_null();
    case ArgKind::Bool: return v.is_boolean();
    case ArgKind::Int:
      return v.is_number_integer() && v.get<long long>() >= INT32_MIN && v.get<long long>() <= INT32_MAX;
    case ArgKind::Float: return v.is_number();
    case ArgKind::String: return v.is_string();
  }
  return false;
}

bool ArgsFit(const std::vector<ArgKind>& kinds, const json& arguments) {
  // Equal sizes are what keep arguments[i] within bounds below. An operation without arguments
  // needs an empty array, not null.
  if (!arguments.is_array() || arguments.size() != kinds.size()) return false;
  for (std::size_t i = 0; i < kinds.size(); ++i)
    if (!ArgFits(kinds[i], arguments[i])) return false;
  return true;
}

std::string DescribeArgs(const std::vector<ArgKind>& kinds) {
  if (kinds.empty()) return ToString(ArgKind::None);
  std::string out;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    // The last item is joined with "and": bool, int and float give "a bool, an int and a float".
    if (i > 0) out += i + 1 == kinds.size() ? " and " : ", ";
    out += ToString(kinds[i]);
  }
  return out;
}

// The pointer leads into the `fields` vector, so adding a field or registering the type again
// invalidates it.
const FieldInfo* TypeInfo::FindField(const std::string& n) const {
  for (const auto& f : fields)
    if (f.name == n) return &f;
  return nullptr;
}

const OperationInfo* TypeInfo::FindOperation(const std::string& n) const {
  for (const auto& o : operations)
    if (o.name == n) return &o;
  return nullptr;
}

Registry& Registry::Instance() {
  static Registry r;
  return r;
}

TypeInfo& Registry::AddType(std::string name, std::type_index type) {
  if (auto it = byName_.find(name); it != byName_.end()) {
    // Registering again replaces the entry (tests register the same types repeatedly).
    TypeInfo* info = it->second;
    // The name may now belong to another C++ type, so the old key is erased while info->type still
    // holds it. The entry is reused in place, which keeps TypeInfo pointers valid.
    byType_.erase(info->type);
    *info = TypeInfo{};
    info->name = name;
    info->type = type;
    byType_[type] = info;
    return *info;
  }
  auto info = std::make_unique<TypeInfo>();
  info->name = name;
  info->type = type;
  TypeInfo* raw = info.get();
  types_.push_back(std::move(info));
  byName_[name] = raw;
  byType_[type] = raw;
  return *raw;
}

const TypeInfo* Registry::Find(const std::string& name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : it->second;
}

const TypeInfo* Registry::Find(std::type_index type) const {
  auto it = byType_.find(type);
  return it == byType_.end() ? nullptr : it->second;
}

// Falls back to a general word, so the result can go into a message even for an unregistered type.
std::string RegisteredTypeName(std::type_index type) {
  const TypeInfo* info = Registry::Instance().Find(type);
  return info ? info->name : "component";
}

std::vector<std::string> Registry::TypeNames() const {
  std::vector<std::string> out;
  for (const auto& t : types_) out.push_back(t->name);
  return out;
}

}  // namespace sky
