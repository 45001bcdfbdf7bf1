#pragma once
// The animator's named parameters (float, int, bool), addressed by a stable 32-bit id.
//
// Writes and reads use the id that StringToHash gives for the name; components compute their
// ids once and keep them. A component that writes every frame keeps an AnimatorParameterSlot
// instead: the id resolves to the parameter's place in the table once, and later writes are an
// index and a store until the table is rebuilt. An unknown id or a write/read of the wrong kind
// logs one warning per id and otherwise does nothing (reads give 0 / false). Main thread only.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

namespace sky {

enum class AnimatorParameterKind { Float, Int, Bool };
/// "float", "int", "bool": the names used in scene files.
const char* ToString(AnimatorParameterKind kind);
std::optional<AnimatorParameterKind> ParseAnimatorParameterKind(std::string_view text);

/// The alternative matches the kind: float, int32_t or bool.
using AnimatorValue = std::variant<float, std::int32_t, bool>;

/// A declared parameter; its value is kept apart (ValueOf), densely with the others', since a
/// frame's writes touch every value and no name.
struct AnimatorParameter {
  std::string name;
  std::int32_t id = 0;  ///< StringToHash(name)
  AnimatorParameterKind kind = AnimatorParameterKind::Float;
};

/// One accepted write, as recorded when recording is on.
struct AnimatorWrite {
  std::int32_t id = 0;
  AnimatorValue value;
  bool operator==(const AnimatorWrite&) const = default;
};

/// A parameter id and where it was last found. Resolved against one table layout (the layout's
/// stamp); a table that is rebuilt, or another animator, gets a new stamp and resolves it again.
struct AnimatorParameterSlot {
  explicit AnimatorParameterSlot(std::int32_t parameterId = 0) : id(parameterId) {}
  // In this order the slot is 16 bytes: a component's slots are read every frame, together.
  std::int32_t id = 0;
  std::int32_t index = -1;   ///< place in parameters(); -1: no such parameter in that layout
  std::uint64_t layout = 0;  ///< stamp of the layout `index` belongs to; 0: not resolved
};

class AnimatorParameters {
 public:
  AnimatorParameters();
  /// FNV-1a, 32 bits, over the name's bytes (offset basis 2166136261, prime 16777619), the
  /// resulting bits read as a signed integer. Stable across runs, builds and platforms:
  /// StringToHash("MoveSpeed") is -713918561 and StringToHash("") is -2128831035.
  static std::int32_t StringToHash(std::string_view name);

  /// Adds a parameter at its kind's zero value. A name already present, or one whose id another
  /// name already has, is refused with a warning.
  bool Add(std::string_view name, AnimatorParameterKind kind);
  void Clear();

  void SetFloat(std::int32_t id, float value);
  void SetInt(std::int32_t id, std::int32_t value);
  void SetBool(std::int32_t id, bool value);
  void SetFloat(std::string_view name, float value) { SetFloat(StringToHash(name), value); }
  void SetInt(std::string_view name, std::int32_t value) { SetInt(StringToHash(name), value); }
  void SetBool(std::string_view name, bool value) { SetBool(StringToHash(name), value); }
  // Same effect (value, warnings, recording) as the writes by id.
  void SetFloat(AnimatorParameterSlot& slot, float value) {
    if (!Store(slot, value)) SetFloat(slot.id, value);
  }
  void SetInt(AnimatorParameterSlot& slot, std::int32_t value) {
    if (!Store(slot, value)) SetInt(slot.id, value);
  }
  void SetBool(AnimatorParameterSlot& slot, bool value) {
    if (!Store(slot, value)) SetBool(slot.id, value);
  }

  float GetFloat(std::int32_t id) const;
  std::int32_t GetInt(std::int32_t id) const;
  bool GetBool(std::int32_t id) const;
  float GetFloat(std::string_view name) const { return GetFloat(StringToHash(name)); }
  std::int32_t GetInt(std::string_view name) const { return GetInt(StringToHash(name)); }
  bool GetBool(std::string_view name) const { return GetBool(StringToHash(name)); }

  const AnimatorParameter* Find(std::int32_t id) const;
  const AnimatorParameter* Find(std::string_view name) const;
  /// In the order they were added.
  const std::vector<AnimatorParameter>& parameters() const { return parameters_; }
  /// The value of one of parameters(): 0, 0 or false until written.
  const AnimatorValue& ValueOf(const AnimatorParameter& p) const {
    return values_[static_cast<std::size_t>(&p - parameters_.data())];
  }

  /// Names the owner in warnings, e.g. "Animator on 'Player'".
  void SetLabel(std::string label) { label_ = std::move(label); }
  const std::string& label() const { return label_; }
  /// Puts back a value kept from an earlier table (not a write: not recorded, no warning).
  void Restore(std::int32_t id, const AnimatorValue& value);

  /// While on, every accepted write is appended to writes(), in call order.
  void SetRecording(bool on) { recording_ = on; }
  bool recording() const { return recording_; }
  const std::vector<AnimatorWrite>& writes() const { return writes_; }
  void ClearWrites() { writes_.clear(); }

 private:
  /// The write through a slot that still names a parameter of the value's kind; false when
  /// the slow path (lookup by id, with its warnings) must decide.
  template <class V>
  bool Store(AnimatorParameterSlot& slot, V value) {
    if (slot.layout != layout_) Resolve(slot);
    if (slot.index < 0) return false;
    // A value always holds its parameter's kind: the kind check needs only the value.
    V* stored = std::get_if<V>(&values_[static_cast<std::size_t>(slot.index)]);
    if (stored == nullptr) return false;
    *stored = value;
    if (recording_) Recorded(slot.id, value);
    return true;
  }
  // Out of line, so that a write through a slot stays small enough to be inlined where it is made.
  void Resolve(AnimatorParameterSlot& slot) const;
  void Recorded(std::int32_t id, AnimatorValue value);
  void Write(std::int32_t id, AnimatorValue value);
  const AnimatorParameter* Read(std::int32_t id, AnimatorParameterKind kind) const;
  /// The parameter if it exists and has `kind`; otherwise warns once for this id.
  const AnimatorParameter* Check(std::int32_t id, AnimatorParameterKind kind, const char* action) const;

  std::vector<AnimatorParameter> parameters_;
  std::vector<AnimatorValue> values_;  ///< beside parameters_
  std::uint64_t layout_;  ///< changes whenever parameters are added or cleared
  std::unordered_map<std::int32_t, std::size_t> byId_;
  mutable std::unordered_set<std::int32_t> warned_;
  std::string label_ = "Animator";
  bool recording_ = false;
  std::vector<AnimatorWrite> writes_;
};

}  // namespace sky
