/*
 * Keeps weights finite and within range on both paths in, adding a shape and setting its weight.
 */
#include "engine/anim/BlendShapeSet.h"

#include <algorithm>
#include <cmath>

namespace sky {

namespace {
float ClampWeight(float w) { return std::clamp(w, BlendShapeSet::kMinWeight, BlendShapeSet::kMaxWeight); }
}  // namespace

int BlendShapeSet::Add(std::string_view name, float weight) {
  shapes_.push_back({std::string(name), std::isfinite(weight) ? ClampWeight(weight) : 0.0f});
  return count() - 1;
}

int BlendShapeSet::IndexOf(std::string_view name) const {
  for (std::size_t i = 0; i < shapes_.size(); ++i)
    if (shapes_[i].name == name) return static_cast<int>(i);
  return -1;
}

bool BlendShapeSet::SetWeight(int index, float weight) {
  // An unknown name arrives here as index -1 and fails the range test. Clamping alone would not
  // stop a NaN, since its comparisons are false.
  if (!IsValidIndex(index) || !std::isfinite(weight)) return false;
  shapes_[static_cast<std::size_t>(index)].weight = ClampWeight(weight);
  return true;
}

}  // namespace sky
