#include "engine/replay/StateHash.h"

#include <bit>
#include <cstdio>
#include <string_view>

#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/scene/Registry.h"

namespace sky {

namespace {

class Fnv1a {
 public:
  void Bytes(std::string_view bytes) {
    for (unsigned char c : bytes) {
      hash_ ^= c;
      hash_ *= 0x100000001b3ull;
    }
  }
  void Word(std::uint64_t word) {
    for (int i = 0; i < 8; ++i) {
      hash_ ^= (word >> (8 * i)) & 0xffu;
      hash_ *= 0x100000001b3ull;
    }
  }
  void Float(float f) { Word(std::bit_cast<std::uint32_t>(f)); }
  std::uint64_t value() const { return hash_; }

 private:
  std::uint64_t hash_ = 0xcbf29ce484222325ull;
};

void HashObject(const SceneObject& object, const Registry& registry, Fnv1a& h) {
  h.Bytes(object.id());
  h.Word(object.activeSelf() ? 1 : 0);
  const Transform& t = object.transform();
  const vec3 p = t.localPosition(), s = t.localScale();
  const quat r = t.localRotation();
  for (float f : {p.x, p.y, p.z, r.w, r.x, r.y, r.z, s.x, s.y, s.z}) h.Float(f);
  for (const auto& component : object.components()) {
    // Types the registry does not know hold no run state that scenes or scripts can reach;
    // their C++ names differ between compilers, so they are left out rather than named.
    const TypeInfo* type = registry.TypeOf(*component);
    if (!type) continue;
    h.Bytes(type->name);
    h.Word(component->enabled() ? 1 : 0);
    for (const FieldInfo& field : type->fields) {
      if (!field.write) continue;
      // JSON writes a float as the shortest text that reads back as the same bits.
      h.Bytes(field.write(*component).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    }
  }
  for (const Transform* child : t.children()) HashObject(child->object(), registry, h);
}

}  // namespace

std::uint64_t HashSceneState(const Scene& scene) {
  Fnv1a h;
  const Time& time = scene.time();
  h.Word(static_cast<std::uint64_t>(time.frameCount));
  h.Word(std::bit_cast<std::uint64_t>(time.time));
  h.Word(std::bit_cast<std::uint64_t>(time.fixedTime));
  h.Float(time.timeScale);
  const Registry& registry = Registry::Instance();
  for (const SceneObject* root : scene.roots()) HashObject(*root, registry, h);
  return h.value();
}

std::string StateHashText(std::uint64_t hash) {
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
  return digits;
}

}  // namespace sky
