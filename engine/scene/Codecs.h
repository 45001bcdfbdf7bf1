#pragma once
// Field codecs: how a value of each C++ type is read from and written to scene JSON.
// bool, int, float, string, vec2/3/4, Euler rotations (quat), Color, LayerMask, enums by name
// (EnumTable), plain records (RecordTable), object and component references ("#id") and arrays
// of each. Other modules add specialisations of Codec<V> for their own types.
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Color.h"
#include "engine/core/LayerMask.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/core/SceneObject.h"

namespace sky {

using json = nlohmann::json;

/// A value that does not fit its field; `path` is filled in as the error travels outwards.
class CodecError : public std::runtime_error {
 public:
  explicit CodecError(const std::string& what, std::string path = "") : std::runtime_error(what), path(std::move(path)) {}
  std::string path;  ///< JSON pointer below the field, e.g. "/2/volume"
};

/// What decoding needs beyond the value: the objects by id and the layer names.
struct ReadContext {
  std::function<SceneObject*(const std::string&)> findObject;
  const std::vector<std::string>* layers = nullptr;
};

/// Short description of a JSON value for error messages: `string "abc"`, `number 3`, `array`.
std::string Describe(const json& j);

[[noreturn]] inline void Expected(const char* what, const json& found) {
  throw CodecError(std::string("expected ") + what + ", found " + Describe(found));
}

/// Parses "#id" into id; false for anything else.
bool ParseObjectRef(const json& j, std::string& id);

// ---- enums -----------------------------------------------------------------------------------
class EnumTable {
 public:
  template <class E>
  static void Register(std::vector<std::pair<std::string, E>> names) {
    auto& entries = table()[std::type_index(typeid(E))];
    entries.clear();
    for (auto& [n, v] : names) entries.emplace_back(n, static_cast<long long>(v));
  }
  static const std::vector<std::pair<std::string, long long>>* Find(std::type_index t) {
    auto it = table().find(t);
    return it == table().end() ? nullptr : &it->second;
  }

 private:
  static std::unordered_map<std::type_index, std::vector<std::pair<std::string, long long>>>& table();
};

// ---- records ---------------------------------------------------------------------------------
struct RecordField {
  std::string name;
  std::function<void(void*, const json&, ReadContext&)> read;
  std::function<json(const void*)> write;
  std::function<std::string()> kind;  ///< what the member takes, for the catalogue of types
  std::string meaning;                ///< one line for the catalogue of types
};

class RecordTable {
 public:
  static std::vector<RecordField>* Find(std::type_index t) {
    auto it = table().find(t);
    return it == table().end() ? nullptr : &it->second;
  }
  static std::vector<RecordField>& Make(std::type_index t) {
    auto& f = table()[t];
    f.clear();
    return f;
  }

 private:
  static std::unordered_map<std::type_index, std::vector<RecordField>>& table();
};

template <class V, class Enable = void>
struct Codec;

/// Registers a plain record type so that fields of that type (and arrays of it) can be read
/// and written as JSON objects with these member names.
template <class R>
class RecordBuilder {
 public:
  RecordBuilder() : fields_(RecordTable::Make(std::type_index(typeid(R)))) {}
  template <class V>
  RecordBuilder& Field(std::string name, V R::*member, std::string meaning = {}) {
    RecordField f;
    f.name = std::move(name);
    f.meaning = std::move(meaning);
    f.read = [member](void* r, const json& j, ReadContext& ctx) { Codec<V>::Read(static_cast<R*>(r)->*member, j, ctx); };
    f.write = [member](const void* r) { return Codec<V>::Write(static_cast<const R*>(r)->*member); };
    f.kind = [] { return Codec<V>::Kind(); };
    fields_.push_back(std::move(f));
    return *this;
  }

 private:
  std::vector<RecordField>& fields_;
};

// ---- scalar codecs ---------------------------------------------------------------------------
template <>
struct Codec<bool> {
  static void Read(bool& v, const json& j, ReadContext&) {
    if (!j.is_boolean()) Expected("true or false", j);
    v = j.get<bool>();
  }
  static json Write(bool v) { return v; }
  static std::string Kind() { return "bool"; }
};

template <>
struct Codec<int> {
  static void Read(int& v, const json& j, ReadContext&) {
    if (j.is_number_integer()) {
      const auto x = j.get<long long>();
      if (x < std::numeric_limits<int>::min() || x > std::numeric_limits<int>::max())
        Expected("a 32-bit integer", j);
      v = static_cast<int>(x);
      return;
    }
    if (j.is_number_float()) {
      const double d = j.get<double>();
      if (std::floor(d) == d && d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max()) {
        v = static_cast<int>(d);
        return;
      }
    }
    Expected("an integer", j);
  }
  static json Write(int v) { return v; }
  static std::string Kind() { return "int"; }
};

template <>
struct Codec<float> {
  static void Read(float& v, const json& j, ReadContext&) {
    if (!j.is_number()) Expected("a number", j);
    const double d = j.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) Expected("a finite 32-bit number", j);
    v = static_cast<float>(d);
  }
  static json Write(float v) { return v; }
  static std::string Kind() { return "float"; }
};

template <>
struct Codec<double> {
  static void Read(double& v, const json& j, ReadContext&) {
    if (!j.is_number()) Expected("a number", j);
    v = j.get<double>();
  }
  static json Write(double v) { return v; }
  static std::string Kind() { return "number"; }
};

template <>
struct Codec<std::string> {
  static void Read(std::string& v, const json& j, ReadContext&) {
    if (!j.is_string()) Expected("a string", j);
    v = j.get<std::string>();
  }
  static json Write(const std::string& v) { return v; }
  static std::string Kind() { return "string"; }
};

template <int N>
void ReadFloats(float* out, const json& j, const char* what) {
  if (!j.is_array() || j.size() != static_cast<size_t>(N)) Expected(what, j);
  for (int i = 0; i < N; ++i) {
    if (!j[i].is_number() || !std::isfinite(j[i].get<double>())) Expected(what, j);
    out[i] = j[i].get<float>();
  }
}

template <>
struct Codec<glm::vec2> {
  static void Read(glm::vec2& v, const json& j, ReadContext&) { ReadFloats<2>(&v.x, j, "an array of 2 numbers"); }
  static json Write(const glm::vec2& v) { return json::array({v.x, v.y}); }
  static std::string Kind() { return "vec2 [x, y]"; }
};
template <>
struct Codec<glm::vec3> {
  static void Read(glm::vec3& v, const json& j, ReadContext&) { ReadFloats<3>(&v.x, j, "an array of 3 numbers"); }
  static json Write(const glm::vec3& v) { return json::array({v.x, v.y, v.z}); }
  static std::string Kind() { return "vec3 [x, y, z]"; }
};
template <>
struct Codec<glm::vec4> {
  static void Read(glm::vec4& v, const json& j, ReadContext&) { ReadFloats<4>(&v.x, j, "an array of 4 numbers"); }
  static json Write(const glm::vec4& v) { return json::array({v.x, v.y, v.z, v.w}); }
  static std::string Kind() { return "vec4 [x, y, z, w]"; }
};
/// Rotations are written as Euler degrees [pitch, yaw, roll].
template <>
struct Codec<glm::quat> {
  static void Read(glm::quat& q, const json& j, ReadContext&) {
    glm::vec3 e;
    ReadFloats<3>(&e.x, j, "Euler angles: an array of 3 numbers (degrees)");
    q = math::FromEuler(e);
  }
  static json Write(const glm::quat& q) { return Codec<glm::vec3>::Write(math::ToEuler(q)); }
  static std::string Kind() { return "rotation [pitch, yaw, roll] (degrees)"; }
};
/// Colours: [r, g, b] or [r, g, b, a], channels 0..1.
template <>
struct Codec<Color> {
  static void Read(Color& c, const json& j, ReadContext&) {
    const char* what = "a colour: an array of 3 or 4 numbers";
    if (!j.is_array() || (j.size() != 3 && j.size() != 4)) Expected(what, j);
    float v[4] = {1, 1, 1, 1};
    for (size_t i = 0; i < j.size(); ++i) {
      if (!j[i].is_number()) Expected(what, j);
      v[i] = j[i].get<float>();
    }
    c = {v[0], v[1], v[2], v[3]};
  }
  static json Write(const Color& c) { return json::array({c.r, c.g, c.b, c.a}); }
  static std::string Kind() { return "colour [r, g, b, a] (0..1)"; }
};

/// A layer mask is a list of layer names from the scene's `layers`.
template <>
struct Codec<LayerMask> {
  static void Read(LayerMask& m, const json& j, ReadContext& ctx);
  static json Write(const LayerMask& m);
  static std::string Kind() { return "layer mask (list of layer names)"; }
};

// ---- references ------------------------------------------------------------------------------
/// The registry's name of a component type ("Text"), or "component" for one it does not know.
std::string RegisteredTypeName(std::type_index type);
SceneObject& ResolveObject(const json& j, ReadContext& ctx);  ///< "#id" -> object, or throws
json WriteObjectRef(const SceneObject* o);                    ///< "#id", or null

template <class T>
struct Codec<Ref<T>> {
  static void Read(Ref<T>& r, const json& j, ReadContext& ctx) {
    if (j.is_null()) {
      r = nullptr;
      return;
    }
    SceneObject& o = ResolveObject(j, ctx);
    if constexpr (std::is_same_v<T, SceneObject>) {
      r = &o;
    } else if constexpr (std::is_same_v<T, Transform>) {
      r = &o.transform();
    } else {
      T* c = o.GetComponent<T>();
      if (!c) throw CodecError("object \"" + j.get<std::string>() + "\" has no component of the type this field needs");
      r = c;
    }
  }
  static std::string Kind() {
    if constexpr (std::is_same_v<T, SceneObject> || std::is_same_v<T, Transform>)
      return "reference to an object \"#id\"";
    else
      return "reference to the " + RegisteredTypeName(std::type_index(typeid(T))) + " on an object \"#id\"";
  }
  static json Write(const Ref<T>& r) {
    const T* t = r.get();
    if (!t) return nullptr;
    if constexpr (std::is_same_v<T, SceneObject>)
      return WriteObjectRef(t);
    else
      return WriteObjectRef(&t->object());
  }
};

// ---- arrays ----------------------------------------------------------------------------------
template <class V>
struct Codec<std::vector<V>> {
  static void Read(std::vector<V>& out, const json& j, ReadContext& ctx) {
    if (!j.is_array()) Expected("an array", j);
    std::vector<V> result(j.size());
    for (size_t i = 0; i < j.size(); ++i) {
      try {
        // Records keep the defaults of the members the file leaves out.
        Codec<V>::Read(result[i], j[i], ctx);
      } catch (CodecError& e) {
        e.path = "/" + std::to_string(i) + e.path;
        throw;
      }
    }
    out = std::move(result);
  }
  static std::string Kind() { return "array of " + Codec<V>::Kind(); }
  static json Write(const std::vector<V>& v) {
    json a = json::array();
    for (const auto& x : v) a.push_back(Codec<V>::Write(x));
    return a;
  }
};

// ---- enums and records (looked up at run time) -----------------------------------------------
void ReadRecord(void* record, std::type_index type, const json& j, ReadContext& ctx);
json WriteRecord(const void* record, std::type_index type);
long long ReadEnum(std::type_index type, const json& j);
json WriteEnum(std::type_index type, long long value);
/// "one of \"A\", \"B\"" / "record {a, b}": what a field of an enumeration or record takes.
std::string EnumKind(std::type_index type);
std::string RecordKind(std::type_index type);

template <class V, class Enable>
struct Codec {
  static void Read(V& v, const json& j, ReadContext& ctx) {
    if constexpr (std::is_enum_v<V>)
      v = static_cast<V>(ReadEnum(std::type_index(typeid(V)), j));
    else
      ReadRecord(&v, std::type_index(typeid(V)), j, ctx);
  }
  static std::string Kind() {
    if constexpr (std::is_enum_v<V>)
      return EnumKind(std::type_index(typeid(V)));
    else
      return RecordKind(std::type_index(typeid(V)));
  }
  static json Write(const V& v) {
    if constexpr (std::is_enum_v<V>)
      return WriteEnum(std::type_index(typeid(V)), static_cast<long long>(v));
    else
      return WriteRecord(&v, std::type_index(typeid(V)));
  }
};

}  // namespace sky
