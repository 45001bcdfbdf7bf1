#pragma once
// The back end for headless runs and tests: plays nothing, but keeps every channel's state on
// its clock and records every Play and Stop, so that tests and the simulator see what would
// sound and for how long.
#include <unordered_map>
#include <vector>

#include "engine/audio/AudioBackend.h"

namespace sky {

struct NullAudioChannel {
  AudioClipPtr clip;
  float volume = 1.0f;  ///< 0..1
  bool loop = false;
  bool mute = false;
  bool playing = false;    ///< asked to play and not stopped; see IsPlaying for the clip's end
  double startedAt = 0.0;  ///< back-end clock when the current pass through the clip began
};

class NullAudioBackend : public AudioBackend {
 public:
  AudioChannelId CreateChannel() override;
  void DestroyChannel(AudioChannelId channel) override;
  void SetClip(AudioChannelId channel, AudioClipPtr clip) override;
  void SetVolume(AudioChannelId channel, float volume) override;
  void SetLoop(AudioChannelId channel, bool loop) override;
  void SetMute(AudioChannelId channel, bool mute) override;
  void Play(AudioChannelId channel) override;
  void Stop(AudioChannelId channel) override;
  bool IsPlaying(AudioChannelId channel) const override;

  /// Seconds into the clip (wrapped for a looping clip); 0 when not playing.
  double PlaybackPosition(AudioChannelId channel) const;
  /// Null for an id that is not (or no longer) a channel.
  const NullAudioChannel* channel(AudioChannelId channel) const;
  std::size_t channelCount() const { return channels_.size(); }

  /// Every Play and Stop so far, in call order.
  const std::vector<AudioEvent>& records() const { return records_; }
  void ClearRecords() { records_.clear(); }

 protected:
  void OnAdvance() override;

 private:
  NullAudioChannel* Find(AudioChannelId channel);
  bool Sounding(const NullAudioChannel& c) const;
  void Record(AudioOp op, AudioChannelId id, const NullAudioChannel& c);

  std::unordered_map<AudioChannelId, NullAudioChannel> channels_;
  AudioChannelId nextId_ = 1;
  std::vector<AudioEvent> records_;
};

}  // namespace sky
