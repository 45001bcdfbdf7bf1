/*
 * Names the channel operations and moves the playback clock; a negative, infinite or NaN step adds
 * no time, yet OnAdvance still runs.
 */
#include "engine/audio/AudioBackend.h"

#include <cmath>

namespace sky {

const char* ToString(AudioOp op) {
  switch (op) {
    case AudioOp::Play: return "play";
    case AudioOp::Stop: return "stop";
  }
  return "play";
}

void AudioBackend::Advance(double seconds) {
  if (std::isfinite(seconds) && seconds > 0.0) time_ += seconds;
  OnAdvance();
}

}  // namespace sky
