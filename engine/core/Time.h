#pragma once
// Frame and fixed-step time of a scene. Game code reads it once at the top of a callback.
#include <cstdint>

namespace sky {

struct Time {
  float deltaTime = 0.0f;           ///< s: scaled frame time; inside a fixed step it is fixedDeltaTime
  float unscaledDeltaTime = 0.0f;   ///< s: frame time before the time scale
  float fixedDeltaTime = 0.02f;     ///< s: length of one fixed physics step (scene setting)
  float maximumDeltaTime = 1.0f / 3.0f;  ///< s: cap on the frame time that feeds fixed steps
  float timeScale = 1.0f;           ///< 0 pauses game time and fixed steps; 1 is real time
  double time = 0.0;                ///< s: scaled game time since the scene started
  double unscaledTime = 0.0;        ///< s: real time since the scene started
  double fixedTime = 0.0;           ///< s: game time of the last fixed step
  std::int64_t frameCount = 0;      ///< frames begun so far; the first frame is 1
  int targetFrameRate = -1;         ///< frames/s the app should aim for; -1 = platform default
  bool inFixedStep = false;         ///< true while fixed steps run
};

}  // namespace sky
