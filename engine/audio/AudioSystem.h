#pragma once
// A scene's audio: the back end its sources play on and the clips they can name (always with
// the built-in "BackgroundMusic", "DeathSoundEffect" and "Jump"). The system
// moves the back end's clock on by the real frame time at the start of every frame, so a sound
// started in a frame is stamped with that frame's real time.
#include <memory>

#include "engine/audio/AudioBackend.h"
#include "engine/audio/AudioClipLibrary.h"
#include "engine/core/Scene.h"

namespace sky {

class AudioSystem : public SceneSystem {
 public:
  /// Borrows a back end and clips that outlive the scene (the app's device, its clip set); adds
  /// the built-in clips the set lacks.
  AudioSystem(Scene& scene, AudioBackend& backend, AudioClipLibrary& clips);
  /// Headless: its own null back end and a library of the built-in clips.
  explicit AudioSystem(Scene& scene);

  /// Installs a system on the scene (as its AudioSystem service) and returns it.
  static AudioSystem& Install(Scene& scene, AudioBackend& backend, AudioClipLibrary& clips);
  /// The scene's system; a headless one is installed when the scene has none yet.
  static AudioSystem& Of(Scene& scene);

  AudioBackend& backend() { return *backend_; }
  AudioClipLibrary& clips() { return *clips_; }

  void BeginFrame() override;

 private:
  Scene& scene_;
  std::unique_ptr<AudioBackend> ownedBackend_;
  std::unique_ptr<AudioClipLibrary> ownedClips_;
  AudioBackend* backend_;
  AudioClipLibrary* clips_;
};

}  // namespace sky
