/*
 * Single entry point for audio registration, which hands the work to AudioSource.
 */
#include "engine/audio/RegisterAudio.h"

#include "engine/audio/AudioSource.h"

namespace sky {

void RegisterAudioTypes() { AudioSource::Register(); }

}  // namespace sky
