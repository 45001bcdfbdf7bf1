#pragma once
// A sound asset, referred to by name.
#include <memory>
#include <string>
#include <vector>

namespace sky {

struct AudioClip {
  std::string name;
  int sampleRate = 44100;      ///< Hz
  float duration = 0.0f;       ///< seconds
  std::vector<float> samples;  ///< mono, -1..1; empty for a clip known only by its length

  /// A clip of `samples` at `sampleRate`; its duration follows from the sample count.
  static AudioClip FromSamples(std::string name, int sampleRate, std::vector<float> samples);
  /// A clip with a length and no sample data (headless runs, tests).
  static AudioClip Silent(std::string name, float duration);
};

using AudioClipPtr = std::shared_ptr<const AudioClip>;

}  // namespace sky
