#pragma once
// The animator component: the named parameters an object's animation blends on. Game code
// computes parameter ids once with StringToHash and writes through them every frame, best
// through an AnimatorParameterSlot that keeps where the id was found.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/AnimatorParameters.h"
#include "engine/core/Component.h"

namespace sky {

/// One declared parameter, as a scene file lists it: {"name": "MoveSpeed", "kind": "float"}.
struct AnimatorParameterDecl {
  std::string name;
  AnimatorParameterKind kind = AnimatorParameterKind::Float;
};

class Animator : public Component {
 public:
  static std::int32_t StringToHash(std::string_view name) { return AnimatorParameters::StringToHash(name); }

  std::vector<AnimatorParameterDecl> parameters() const { return declared_; }
  /// Replaces the declared parameters. Parameters that keep their name and kind keep their value;
  /// the others start at 0 / false.
  void SetParameters(std::vector<AnimatorParameterDecl> parameters);

  void SetFloat(std::int32_t id, float value) { values_.SetFloat(id, value); }
  void SetInt(std::int32_t id, std::int32_t value) { values_.SetInt(id, value); }
  void SetBool(std::int32_t id, bool value) { values_.SetBool(id, value); }
  void SetFloat(AnimatorParameterSlot& slot, float value) { values_.SetFloat(slot, value); }
  void SetInt(AnimatorParameterSlot& slot, std::int32_t value) { values_.SetInt(slot, value); }
  void SetBool(AnimatorParameterSlot& slot, bool value) { values_.SetBool(slot, value); }
  void SetFloat(std::string_view name, float value) { values_.SetFloat(name, value); }
  void SetInt(std::string_view name, std::int32_t value) { values_.SetInt(name, value); }
  void SetBool(std::string_view name, bool value) { values_.SetBool(name, value); }
  float GetFloat(std::int32_t id) const { return values_.GetFloat(id); }
  std::int32_t GetInt(std::int32_t id) const { return values_.GetInt(id); }
  bool GetBool(std::int32_t id) const { return values_.GetBool(id); }
  float GetFloat(std::string_view name) const { return values_.GetFloat(name); }
  std::int32_t GetInt(std::string_view name) const { return values_.GetInt(name); }
  bool GetBool(std::string_view name) const { return values_.GetBool(name); }

  /// The live values; also where tests turn on the write recording.
  AnimatorParameters& values() { return values_; }
  const AnimatorParameters& values() const { return values_; }

  void Awake() override;

  static void Register();

 private:
  std::vector<AnimatorParameterDecl> declared_;
  AnimatorParameters values_;
};

}  // namespace sky
