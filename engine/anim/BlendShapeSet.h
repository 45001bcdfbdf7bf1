#pragma once
// The named blend shapes (morph targets) of a skinned mesh and their current weights.
#include <string>
#include <string_view>
#include <vector>

namespace sky {

struct BlendShape {
  std::string name;
  float weight = 0.0f;  ///< percent: 0 = base shape, 100 = fully morphed
};

class BlendShapeSet {
 public:
  static constexpr float kMinWeight = 0.0f;    ///< percent
  static constexpr float kMaxWeight = 100.0f;  ///< percent

  /// Appends a shape (weight clamped to [0, 100]; not a number counts as 0) and returns its
  /// index. Names need not be unique: indices stay those of the mesh, lookups by name find the
  /// first.
  int Add(std::string_view name, float weight = 0.0f);
  void Clear() { shapes_.clear(); }

  int count() const { return static_cast<int>(shapes_.size()); }
  bool IsValidIndex(int index) const { return index >= 0 && index < count(); }
  /// The first shape of that name, or -1.
  int IndexOf(std::string_view name) const;

  /// Sets the weight, clamped to [0, 100]. Returns false, changing nothing, for an index or name
  /// that does not exist or a weight that is not a finite number.
  bool SetWeight(int index, float weight);
  bool SetWeight(std::string_view name, float weight) { return SetWeight(IndexOf(name), weight); }
  /// 0 for an index or name that does not exist.
  float GetWeight(int index) const { return IsValidIndex(index) ? shapes_[static_cast<std::size_t>(index)].weight : 0.0f; }
  float GetWeight(std::string_view name) const { return GetWeight(IndexOf(name)); }

  const std::vector<BlendShape>& shapes() const { return shapes_; }

 private:
  std::vector<BlendShape> shapes_;
};

}  // namespace sky
