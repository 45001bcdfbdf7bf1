/*
 * Builds the readable text for component types, either one named type or the whole sorted
 * registry. Both entry points register the game's types before looking anything up, then hand each
 * type to Describe, so an entry reads the same either way. Default values are read from an
 * instance made by the type's own factory, so they follow the component's code rather than a
 * separate table.
 */
#include "apps/skyhop-sim/TypeCatalogue.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "engine/core/Scene.h"
#include "engine/scene/Registry.h"
#include "game/RegisterGame.h"

namespace sim {

namespace {

std::string Lower(std::string s) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char can hold for non-ASCII bytes.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

/// The defaults a newly created component holds, read from a component that never wakes: it
/// sits in a load batch that is discarded, so no callback of it runs.
class Defaults {
 public:
  explicit Defaults(const sky::TypeInfo& type) {
    if (!type.factory) return;
    // The batch opens before the object is created, so the holder and its component belong to what
    // the destructor discards.
    scene_.BeginBatch();
    sky::SceneObject* holder = scene_.CreateObject("defaults");
    component_ = holder->AddComponent(type.factory());
  }
  ~Defaults() { scene_.DiscardBatch(); }
  Defaults(const Defaults&) = delete;
  Defaults& operator=(const Defaults&) = delete;

  std::string Of(const sky::FieldInfo& field) const {
    // A type without a factory has no instance to read, so its default shows as "?".
    if (!component_) return "?";
    return field.write(*component_).dump();
  }

 private:
  sky::Scene scene_;
  sky::Component* component_ = nullptr;
};

const char* ArgTypeName(sky::ArgKind kind) {
  switch (kind) {
    case sky::ArgKind::None: return "";
    case sky::ArgKind::Bool: return "bool";
    case sky::ArgKind::Int: return "int";
    case sky::ArgKind::Float: return "float";
    case sky::ArgKind::String: return "string";
  }
  return "?";
}

// No arguments gives the bare name; an operation "Move" taking Int and Float gives "Move(int,
// float)".
std::string OperationText(const sky::OperationInfo& op) {
  if (op.args.empty()) return op.name;
  std::string out = op.name + "(";
  for (std::size_t i = 0; i < op.args.size(); ++i) {
    if (i) out += ", ";
    out += ArgTypeName(op.args[i]);
  }
  return out + ")";
}

std::string Describe(const sky::TypeInfo& type) {
  std::string out = type.name + "\n";
  if (!type.factory) out += "  (not created from scene files)\n";
  // One instance serves all the fields of the type and lives until the text is complete.
  const Defaults defaults(type);
  if (type.fields.empty()) out += "  no fields\n";
  for (const sky::FieldInfo& f : type.fields) {
    out += "  " + f.name + ": " + (f.kind ? f.kind() : "?");
    if (f.needed)
      out += ", must be set";
    else
      out += ", default " + defaults.Of(f);
    if (f.access == sky::FieldAccess::State) out += ", run-time only (watch / set by the simulator; refused in scene files)";
    out += "\n";
    if (!f.meaning.empty()) out += "      " + f.meaning + "\n";
  }
  if (!type.operations.empty()) {
    out += "  operations:";
    for (const sky::OperationInfo& op : type.operations) out += " " + OperationText(op);
    out += "\n";
  }
  return out;
}

}  // namespace

std::string DescribeType(const std::string& typeName) {
  game::RegisterGameTypes();
  const sky::TypeInfo* type = sky::Registry::Instance().Find(typeName);
  // An unknown name gives an empty string here, while PrintTypeCatalogue reports it and returns 2.
  return type ? Describe(*type) : "";
}

int PrintTypeCatalogue(const std::string& typeName, std::FILE* out, std::FILE* err) {
  game::RegisterGameTypes();
  const sky::Registry& registry = sky::Registry::Instance();
  std::vector<std::string> names = registry.TypeNames();
  std::sort(names.begin(), names.end());
  if (!typeName.empty()) {
    const sky::TypeInfo* type = registry.Find(typeName);
    if (!type) {
      // Suggestions are names that contain the typed text, ignoring case: "coin" would suggest
      // "CoinPickup", but "CoinPickups" would not, being longer than the name. They come out in
      // alphabetical order because names is already sorted.
      std::string close;
      for (const std::string& n : names)
        if (Lower(n).find(Lower(typeName)) != std::string::npos) close += (close.empty() ? "" : ", ") + n;
      std::fprintf(err, "skyhop-sim: --list-types: no component type \"%s\"%s\n", typeName.c_str(),
                   close.empty() ? " (run --list-types for all)" : (" (did you mean " + close + "?)").c_str());
      return 2;
    }
    std::fputs(Describe(*type).c_str(), out);
    return 0;
  }
  std::fprintf(out,
               "Component types a scene file can use (%zu), each with its fields (what it takes, its default,\n"
               "its meaning) and the operations buttons (\"onClick\") and scripts (\"call\") can run.\n"
               "A field that \"must be set\" is one the component cannot work without.\n"
               "Every object itself takes: id, name, tag (\"Untagged\", \"Player\", \"Enemy\", \"LevelEnd\"), layer,\n"
               "active, position, rotation (Euler degrees), scale, components, children.\n\n",
               names.size());
  for (const std::string& n : names) {
    // Each name came from this same registry, so the lookup is dereferenced without a null check.
    std::fputs(Describe(*registry.Find(n)).c_str(), out);
    std::fputc('\n', out);
  }
  return 0;
}

}  // namespace sim
