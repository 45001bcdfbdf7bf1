#pragma once
#include <cstdint>

namespace sky {

/// A set of layers (0..31) as bits; scene files write it as a list of layer names.
struct LayerMask {
  std::uint32_t bits = 0xFFFFFFFFu;  ///< every layer by default
  bool Contains(int layer) const { return layer >= 0 && layer < 32 && (bits >> layer) & 1u; }
  bool operator==(const LayerMask&) const = default;
};

}  // namespace sky
