/*
 * Stores an animator's parameters in two parallel arrays, one for declarations and one for values,
 * with a map from the name's hash to the shared position. Reads and writes by id go through Check,
 * which demands that the parameter exists with exactly the requested kind and otherwise logs a
 * warning. Add and Clear change the positions, so both take a new layout stamp, which marks slots
 * resolved earlier as out of date. A value's variant type matches the declared kind from Add
 * onwards, and the getters depend on that.
 */
#include "engine/anim/AnimatorParameters.h"

#include "engine/core/Log.h"

namespace sky {

namespace {

// The standard 32-bit FNV parameters. Changing either one changes every id.
constexpr std::uint32_t kFnvOffsetBasis = 2166136261u;
constexpr std::uint32_t kFnvPrime = 16777619u;

AnimatorParameterKind KindOf(const AnimatorValue& value) {
  if (std::holds_alternative<float>(value)) return AnimatorParameterKind::Float;
  if (std::holds_alternative<std::int32_t>(value)) return AnimatorParameterKind::Int;
  return AnimatorParameterKind::Bool;
}

// Also fixes which variant alternative the parameter holds from then on; Restore compares against
// it.
AnimatorValue ZeroOf(AnimatorParameterKind kind) {
  switch (kind) {
    case AnimatorParameterKind::Float: return 0.0f;
    case AnimatorParameterKind::Int: return std::int32_t{0};
    case AnimatorParameterKind::Bool: return false;
  }
  return 0.0f;
}

/// Layout stamps are unique across every table of the run, so a slot resolved against one
/// animator is never taken for valid in another.
std::uint64_t NewLayoutStamp() {
  static std::uint64_t next = 0;
  // The first stamp is 1, so 0 never belongs to a table.
  return ++next;
}

}  // namespace

AnimatorParameters::AnimatorParameters() : layout_(NewLayoutStamp()) {}

void AnimatorParameters::Resolve(AnimatorParameterSlot& slot) const {
  const auto it = byId_.find(slot.id);
  // A miss is stored as -1 with the current stamp, so it is remembered just like a hit.
  slot.index = it == byId_.end() ? -1 : static_cast<std::int32_t>(it->second);
  slot.layout = layout_;
}

const char* ToString(AnimatorParameterKind kind) {
  switch (kind) {
    case AnimatorParameterKind::Float: return "float";
    case AnimatorParameterKind::Int: return "int";
    case AnimatorParameterKind::Bool: return "bool";
  }
  return "float";
}

std::optional<AnimatorParameterKind> ParseAnimatorParameterKind(std::string_view text) {
  for (auto kind : {AnimatorParameterKind::Float, AnimatorParameterKind::Int, AnimatorParameterKind::Bool})
    if (text == ToString(kind)) return kind;
  return std::nullopt;
}

// FNV-1a: xor the byte in first, then multiply, wrapping at 32 bits. "a" gives 0xE40C292C, which
// is negative as a signed id, so the sign of an id says nothing about whether it is valid.
std::int32_t AnimatorParameters::StringToHash(std::string_view name) {
  std::uint32_t hash = kFnvOffsetBasis;
  for (const char c : name) {
    // Without the cast, bytes from 0x80 up would be sign-extended where char is signed, and ids of
    // non-ASCII names would differ between platforms.
    hash ^= static_cast<unsigned char>(c);
    hash *= kFnvPrime;
  }
  return static_cast<std::int32_t>(hash);
}

bool AnimatorParameters::Add(std::string_view name, AnimatorParameterKind kind) {
  const std::int32_t id = StringToHash(name);
  if (const auto it = byId_.find(id); it != byId_.end()) {
    const std::string& existing = parameters_[it->second].name;
    // The map is keyed by hash alone, so an entry found here can be the same name again or another
    // name with the same hash. Both are refused, since one id can lead to only one parameter.
    if (existing == name)
      Log::Warning(label_ + ": parameter \"" + std::string(name) + "\" is declared twice; the second is ignored.");
    else
      Log::Warning(label_ + ": parameters \"" + existing + "\" and \"" + std::string(name) +
                   "\" have the same id; rename one of them. \"" + std::string(name) + "\" is ignored.");
    return false;
  }
  // Takes the size before the push_backs below, which is the position the new parameter and its
  // value are about to get.
  byId_.emplace(id, parameters_.size());
  parameters_.push_back({std::string(name), id, kind});
  values_.push_back(ZeroOf(kind));
  layout_ = NewLayoutStamp();
  return true;
}

void AnimatorParameters::Restore(std::int32_t id, const AnimatorValue& value) {
  const auto it = byId_.find(id);
  // Quietly ignores an unknown id or a value of another type. Unlike Write, it neither warns nor
  // records.
  if (it != byId_.end() && values_[it->second].index() == value.index()) values_[it->second] = value;
}

void AnimatorParameters::Clear() {
  parameters_.clear();
  values_.clear();
  byId_.clear();
  // A new stamp even though the table is empty, so that slots from before are not taken as valid.
  // The label and the recording flag stay.
  layout_ = NewLayoutStamp();
  warned_.clear();
  writes_.clear();
}

// The pointer leads into parameters_, so a later Add or Clear can invalidate it.
const AnimatorParameter* AnimatorParameters::Find(std::int32_t id) const {
  const auto it = byId_.find(id);
  return it == byId_.end() ? nullptr : &parameters_[it->second];
}

const AnimatorParameter* AnimatorParameters::Find(std::string_view name) const {
  const AnimatorParameter* p = Find(StringToHash(name));
  // Another name can have the same hash, so the name itself is compared too.
  return p != nullptr && p->name == name ? p : nullptr;
}

const AnimatorParameter* AnimatorParameters::Check(std::int32_t id, AnimatorParameterKind kind,
                                                   const char* action) const {
  const AnimatorParameter* p = Find(id);
  if (p != nullptr && p->kind == kind) return p;
  // The insert succeeds only the first time, so an id used wrongly every frame is logged once
  // until Clear. A missing parameter and a wrong kind share this one set.
  if (warned_.insert(id).second) {
    if (p == nullptr)
      Log::Warning(label_ + ": no parameter with id " + std::to_string(id) + " to " + action + " as " +
                   ToString(kind) + "; add it to the animator's parameters.");
    else
      Log::Warning(label_ + ": parameter \"" + p->name + "\" is of kind " + ToString(p->kind) + ", not " +
                   ToString(kind) + "; cannot " + action + " it.");
  }
  return nullptr;
}

// Does not look at recording_; that test is left to the caller.
void AnimatorParameters::Recorded(std::int32_t id, AnimatorValue value) { writes_.push_back({id, value}); }

void AnimatorParameters::Write(std::int32_t id, AnimatorValue value) {
  // The kind follows from the value's type, so SetInt on a float parameter is refused, not
  // converted. A refused write is not recorded either.
  if (Check(id, KindOf(value), "set") == nullptr) return;
  values_[byId_.at(id)] = value;
  if (recording_) writes_.push_back({id, value});
}

const AnimatorParameter* AnimatorParameters::Read(std::int32_t id, AnimatorParameterKind kind) const {
  return Check(id, kind, "read");
}

void AnimatorParameters::SetFloat(std::int32_t id, float value) { Write(id, value); }
void AnimatorParameters::SetInt(std::int32_t id, std::int32_t value) { Write(id, value); }
void AnimatorParameters::SetBool(std::int32_t id, bool value) { Write(id, value); }

float AnimatorParameters::GetFloat(std::int32_t id) const {
  const auto* p = Read(id, AnimatorParameterKind::Float);
  // Read has confirmed the kind, so std::get finds the matching alternative and does not throw. A
  // missing parameter or one of another kind reads as 0.
  return p ? std::get<float>(ValueOf(*p)) : 0.0f;
}

std::int32_t AnimatorParameters::GetInt(std::int32_t id) const {
  const auto* p = Read(id, AnimatorParameterKind::Int);
  return p ? std::get<std::int32_t>(ValueOf(*p)) : 0;
}

bool AnimatorParameters::GetBool(std::int32_t id) const {
  const auto* p = Read(id, AnimatorParameterKind::Bool);
  return p ? std::get<bool>(ValueOf(*p)) : false;
}

}  // namespace sky
