/*
 * Ties a scene to a back end and a clip library, either borrowed or its own, and drives the back
 * end's clock each frame. The rest of the class uses only the raw pointers, so both cases run
 * alike.
 */
#include "engine/audio/AudioSystem.h"

#include "engine/audio/BuiltInClips.h"
#include "engine/audio/NullAudioBackend.h"

namespace sky {

AudioSystem::AudioSystem(Scene& scene, AudioBackend& backend, AudioClipLibrary& clips)
    : scene_(scene), backend_(&backend), clips_(&clips) {
  AddBuiltInClips(clips);
}

// The owning members are declared before the raw pointers and so are initialised first, which the
// two get() calls rely on.
AudioSystem::AudioSystem(Scene& scene)
    : scene_(scene),
      ownedBackend_(std::make_unique<NullAudioBackend>()),
      ownedClips_(std::make_unique<AudioClipLibrary>()),
      backend_(ownedBackend_.get()),
      clips_(ownedClips_.get()) {
  AddBuiltInClips(*ownedClips_);
}

// Call this before any source needs a channel: a source keeps the system it first obtained through
// Of.
AudioSystem& AudioSystem::Install(Scene& scene, AudioBackend& backend, AudioClipLibrary& clips) {
  return *scene.AddSystem(std::make_unique<AudioSystem>(scene, backend, clips));
}

AudioSystem& AudioSystem::Of(Scene& scene) {
  if (auto* system = scene.GetService<AudioSystem>()) return *system;
  return *scene.AddSystem(std::make_unique<AudioSystem>(scene));
}

void AudioSystem::BeginFrame() { backend_->Advance(scene_.time().unscaledDeltaTime); }

}  // namespace sky
