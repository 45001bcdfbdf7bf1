#pragma once
// A playback channel on a scene object: one clip with its volume, loop and mute settings.
#include "engine/audio/AudioBackend.h"
#include "engine/audio/AudioClipRef.h"
#include "engine/core/Component.h"

namespace sky {

class AudioSystem;

class AudioSource : public Component {
 public:
  /// Releases the channel if OnDestroy did not (a scene deleted as a whole). A borrowed back end
  /// must outlive the scene.
  ~AudioSource() override;

  AudioClipRef clip() const { return clip_; }
  /// A name the scene's clip library does not hold logs one warning and leaves the source silent.
  void SetClip(AudioClipRef clip);
  float volume() const { return volume_; }
  /// 0..1; values outside are clamped.
  void SetVolume(float volume);
  bool loop() const { return loop_; }
  void SetLoop(bool loop);
  bool mute() const { return mute_; }
  void SetMute(bool mute);

  /// Starts the clip from its beginning (also when it is playing). A hidden or disabled source
  /// does not play: it logs a warning.
  void Play();
  void Stop();
  bool isPlaying() const;

  void Awake() override;
  void OnDisable() override;
  void OnDestroy() override;

  static void Register();

 private:
  /// Creates the channel on first use and gives it the current settings.
  void EnsureChannel();
  void ApplyClip();

  AudioClipRef clip_;
  float volume_ = 1.0f;  ///< 0..1
  bool loop_ = false;
  bool mute_ = false;

  AudioSystem* system_ = nullptr;
  AudioChannelId channel_ = kNoAudioChannel;
  std::string warnedClip_;  ///< the missing clip name already warned about
};

}  // namespace sky
