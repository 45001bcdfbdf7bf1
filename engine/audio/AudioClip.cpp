/*
 * Builds clips whose duration is settled at creation, either worked out from the sample count or
 * given outright.
 */
#include "engine/audio/AudioClip.h"

namespace sky {

AudioClip AudioClip::FromSamples(std::string name, int sampleRate, std::vector<float> samples) {
  AudioClip clip;
  clip.name = std::move(name);
  clip.sampleRate = sampleRate > 0 ? sampleRate : clip.sampleRate;
  // Must come before the samples are moved out; 22050 samples at 44100 Hz give 0.5 s.
  clip.duration = static_cast<float>(static_cast<double>(samples.size()) / clip.sampleRate);
  clip.samples = std::move(samples);
  return clip;
}

AudioClip AudioClip::Silent(std::string name, float duration) {
  AudioClip clip;
  clip.name = std::move(name);
  clip.duration = duration > 0.0f ? duration : 0.0f;
  return clip;
}

}  // namespace sky
