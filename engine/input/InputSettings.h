#pragma once
// Thresholds shared by every action of an input system.

namespace sky {

struct InputSettings {
  float pressPoint = 0.5f;      ///< magnitude 0..1 from which a button action (or a composite part) counts as pressed
  float releasePoint = 0.375f;  ///< magnitude below which a pressed button action counts as released; below pressPoint so a trigger held near the point does not chatter
};

}  // namespace sky
