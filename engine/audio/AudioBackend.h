#pragma once
// Playback channels, whatever plays them (OpenAL on devices, the null back end headless).
//
// A channel holds one clip and its settings and plays it from the start on Play. The back end
// keeps its own clock, moved on by Advance with the real (unscaled) frame time, so sounds go on
// while game time is paused.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/audio/AudioClip.h"

namespace sky {

using AudioChannelId = std::uint32_t;
inline constexpr AudioChannelId kNoAudioChannel = 0;

enum class AudioOp { Play, Stop };
/// "play", "stop".
const char* ToString(AudioOp op);

/// A Play or Stop asked of a channel.
struct AudioEvent {
  AudioOp op = AudioOp::Play;
  std::string clip;  ///< the channel's clip name; empty when it had none
  AudioChannelId channel = kNoAudioChannel;
  double time = 0.0;  ///< seconds on the back end's clock
  bool operator==(const AudioEvent&) const = default;
};

class AudioBackend {
 public:
  using Observer = std::function<void(const AudioEvent&)>;

  virtual ~AudioBackend() = default;

  virtual AudioChannelId CreateChannel() = 0;
  virtual void DestroyChannel(AudioChannelId channel) = 0;
  /// Changing the clip stops what the channel was playing.
  virtual void SetClip(AudioChannelId channel, AudioClipPtr clip) = 0;
  /// 0..1; values outside are clamped.
  virtual void SetVolume(AudioChannelId channel, float volume) = 0;
  virtual void SetLoop(AudioChannelId channel, bool loop) = 0;
  /// A muted channel keeps playing silently.
  virtual void SetMute(AudioChannelId channel, bool mute) = 0;
  /// Starts the clip from its beginning, also when it was already playing.
  virtual void Play(AudioChannelId channel) = 0;
  virtual void Stop(AudioChannelId channel) = 0;
  /// Playing and not yet at the end of a clip that does not loop.
  virtual bool IsPlaying(AudioChannelId channel) const = 0;

  /// The game is behind a platform window (a full-screen ad) and silent until Resume: a back end
  /// that plays in real time pauses every channel there and goes on from the same place. The
  /// null back end needs nothing: a suspended scene does not advance its clock.
  virtual void Suspend() {}
  virtual void Resume() {}

  /// Moves the clock on by `seconds` (real time; negative values count as 0).
  void Advance(double seconds);
  double time() const { return time_; }

  /// Told about every Play and Stop call, in call order.
  void SetObserver(Observer observer) { observer_ = std::move(observer); }

 protected:
  virtual void OnAdvance() {}
  void Notify(const AudioEvent& event) const {
    if (observer_) observer_(event);
  }

 private:
  double time_ = 0.0;
  Observer observer_;
};

}  // namespace sky
