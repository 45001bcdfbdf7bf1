#pragma once
// The one component registry: every component type registers its name, factory, fields (by the
// game's own names, each with a codec) and public operations. The scene loader, button bindings
// and the simulator's watch / set / call all go through it.
//
//   void RegisterTimer(Registry& r) {
//     r.Type<Timer>("Timer")
//         .Needs("text", &Timer::text, "the widget that shows the run time")  // the scene must set it
//         .Field("speed", &Timer::speed, "1 = real time")                     // set in scene files
//         .State("storedTime", &Timer::storedTime)   // run-time: watch / set by the simulator only
//         .Op("EndGame", &Timer::EndGame)
//         .Op("SetCurrentTime", &Timer::SetCurrentTime);   // one float argument
//     r.Type<AudioManager>("AudioManager")
//         .Op("SetVolume", &AudioManager::SetVolume);       // a string and a float
//   }
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Component.h"
#include "engine/scene/Codecs.h"

namespace sky {

using json = nlohmann::json;

enum class FieldAccess {
  Editor,  ///< set in scene files (and by the simulator)
  State,   ///< run-time state: watched and set by the simulator, refused in scene files
};

struct FieldInfo {
  std::string name;
  FieldAccess access = FieldAccess::Editor;
  std::string meaning;   ///< one line for the catalogue of types (skyhop-sim --list-types)
  bool needed = false;   ///< a reference (or list) the component uses: the scene must set it
  std::function<std::string()> kind;  ///< what the field takes: "float", "array of reference to the Text ..."
  std::function<void(Component&, const json&, ReadContext&)> read;  ///< throws CodecError
  std::function<json(const Component&)> write;
};

enum class ArgKind { None, Bool, Int, Float, String };
const char* ToString(ArgKind kind);

/// The argument kind of an operation's C++ parameter type.
template <class V>
struct ArgKindOf {
  static constexpr bool known = false;
};
template <>
struct ArgKindOf<bool> {
  static constexpr bool known = true;
  static constexpr ArgKind kind = ArgKind::Bool;
};
template <>
struct ArgKindOf<int> {
  static constexpr bool known = true;
  static constexpr ArgKind kind = ArgKind::Int;
};
template <>
struct ArgKindOf<float> {
  static constexpr bool known = true;
  static constexpr ArgKind kind = ArgKind::Float;
};
template <>
struct ArgKindOf<std::string> {
  static constexpr bool known = true;
  static constexpr ArgKind kind = ArgKind::String;
};

struct OperationInfo {
  std::string name;
  std::vector<ArgKind> args;  ///< in order; empty for an operation without arguments
  /// Takes the arguments as a JSON array, already checked against `args`.
  std::function<void(Component&, const json&)> invoke;
};

/// "no argument", "a float", "a string and a float".
std::string DescribeArgs(const std::vector<ArgKind>& kinds);

struct TypeInfo {
  std::string name;
  std::type_index type{typeid(void)};
  std::function<std::unique_ptr<Component>()> factory;
  std::vector<FieldInfo> fields;
  std::vector<OperationInfo> operations;
  /// Extra named members a type exposes to watch paths (the animator's parameters).
  std::function<bool(const Component&, const std::string&, json&)> getMember;
  std::function<bool(Component&, const std::string&, const json&)> setMember;

  const FieldInfo* FindField(const std::string& n) const;
  const OperationInfo* FindOperation(const std::string& n) const;
};

/// Whether a JSON value fits an operation's argument kind.
bool ArgFits(ArgKind kind, const json& value);
/// Whether a JSON array of arguments fits an operation's argument kinds, one by one.
bool ArgsFit(const std::vector<ArgKind>& kinds, const json& arguments);

template <class T>
class TypeBuilder {
 public:
  explicit TypeBuilder(TypeInfo& info) : info_(info) {}

  template <class V>
  TypeBuilder& Field(std::string name, V T::*member, std::string meaning = {}) {
    return Add(std::move(name), member, FieldAccess::Editor, std::move(meaning));
  }
  /// An editor field the component cannot work without (a reference, or a list that must not
  /// be empty): the course check reports it when the scene leaves it unset.
  template <class V>
  TypeBuilder& Needs(std::string name, V T::*member, std::string meaning = {}) {
    Add(std::move(name), member, FieldAccess::Editor, std::move(meaning));
    info_.fields.back().needed = true;
    return *this;
  }
  template <class V>
  TypeBuilder& State(std::string name, V T::*member, std::string meaning = {}) {
    return Add(std::move(name), member, FieldAccess::State, std::move(meaning));
  }
  /// A field read and written through the type's own accessors (for values the type clamps).
  template <class V>
  TypeBuilder& Property(std::string name, V (T::*getter)() const, void (T::*setter)(V),
                        FieldAccess access = FieldAccess::Editor, std::string meaning = {}) {
    FieldInfo f;
    f.name = std::move(name);
    f.access = access;
    f.meaning = std::move(meaning);
    f.kind = [] { return Codec<std::decay_t<V>>::Kind(); };
    f.read = [getter, setter](Component& c, const json& j, ReadContext& ctx) {
      T& t = static_cast<T&>(c);
      V v = (t.*getter)();
      Codec<V>::Read(v, j, ctx);
      (t.*setter)(v);
    };
    f.write = [getter](const Component& c) { return Codec<V>::Write((static_cast<const T&>(c).*getter)()); };
    info_.fields.push_back(std::move(f));
    return *this;
  }

  /// A public operation; its arguments (none, or any number of bool, int, float and string)
  /// come from a binding's JSON literals, already checked against their kinds.
  template <class... A>
    requires(ArgKindOf<std::decay_t<A>>::known && ...)
  TypeBuilder& Op(std::string name, void (T::*fn)(A...)) {
    return AddOp(std::move(name), {ArgKindOf<std::decay_t<A>>::kind...}, [fn](T& t, const json& args) {
      Call(t, fn, args, std::index_sequence_for<A...>{});
    });
  }
  /// An operation with a result the caller ignores (the result is dropped).
  template <class R>
    requires(!std::is_void_v<R>)
  TypeBuilder& Op(std::string name, R (T::*fn)()) {
    return AddOp(std::move(name), {}, [fn](T& t, const json&) { (void)(t.*fn)(); });
  }

  TypeBuilder& Members(std::function<bool(const T&, const std::string&, json&)> get,
                       std::function<bool(T&, const std::string&, const json&)> set) {
    info_.getMember = [get](const Component& c, const std::string& n, json& out) {
      return get(static_cast<const T&>(c), n, out);
    };
    info_.setMember = [set](Component& c, const std::string& n, const json& v) {
      return set(static_cast<T&>(c), n, v);
    };
    return *this;
  }

 private:
  template <class V>
  TypeBuilder& Add(std::string name, V T::*member, FieldAccess access, std::string meaning) {
    FieldInfo f;
    f.name = std::move(name);
    f.access = access;
    f.meaning = std::move(meaning);
    f.kind = [] { return Codec<V>::Kind(); };
    f.read = [member](Component& c, const json& j, ReadContext& ctx) {
      V v = static_cast<T&>(c).*member;  // decode into a copy: a bad value leaves the field alone
      Codec<V>::Read(v, j, ctx);
      static_cast<T&>(c).*member = std::move(v);
    };
    f.write = [member](const Component& c) { return Codec<V>::Write(static_cast<const T&>(c).*member); };
    info_.fields.push_back(std::move(f));
    return *this;
  }
  template <class... A, std::size_t... I>
  static void Call(T& t, void (T::*fn)(A...), const json& args, std::index_sequence<I...>) {
    (t.*fn)(args[I].template get<std::decay_t<A>>()...);
  }
  TypeBuilder& AddOp(std::string name, std::vector<ArgKind> kinds, std::function<void(T&, const json&)> call) {
    OperationInfo op;
    op.name = std::move(name);
    op.args = std::move(kinds);
    op.invoke = [call](Component& c, const json& a) { call(static_cast<T&>(c), a); };
    info_.operations.push_back(std::move(op));
    return *this;
  }

  TypeInfo& info_;
};

class Registry {
 public:
  /// The process-wide registry.
  static Registry& Instance();

  template <class T>
  TypeBuilder<T> Type(std::string name) {
    TypeInfo& info = AddType(std::move(name), std::type_index(typeid(T)));
    if constexpr (std::is_default_constructible_v<T>) info.factory = [] { return MakeComponent<T>(); };
    return TypeBuilder<T>(info);
  }

  const TypeInfo* Find(const std::string& name) const;
  const TypeInfo* Find(std::type_index type) const;
  const TypeInfo* TypeOf(const Component& c) const { return Find(std::type_index(typeid(c))); }
  std::vector<std::string> TypeNames() const;

 private:
  TypeInfo& AddType(std::string name, std::type_index type);
  std::vector<std::unique_ptr<TypeInfo>> types_;
  std::unordered_map<std::string, TypeInfo*> byName_;
  std::unordered_map<std::type_index, TypeInfo*> byType_;
};



}  // namespace sky
