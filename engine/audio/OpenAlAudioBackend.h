#pragma once
// Playback channels on a sound device through OpenAL Soft: one AL source per channel, one AL
// buffer per clip (shared by every channel that holds it). Open() falls back to the null back
// end when no device opens, so a game without sound hardware still runs, silently.
#include <memory>
#include <unordered_map>

#include "engine/audio/AudioBackend.h"

namespace sky {

class OpenAlAudioBackend : public AudioBackend {
 public:
  /// The named device (null = the system's default). Null when it does not open.
  static std::unique_ptr<OpenAlAudioBackend> OpenDevice(const char* deviceName = nullptr);
  /// A device that plays into memory instead of a speaker (ALC_SOFT_loopback), mono float at
  /// `sampleRate`: RenderLoopback pulls what it would have played. Null without the extension.
  static std::unique_ptr<OpenAlAudioBackend> OpenLoopback(int sampleRate);

  ~OpenAlAudioBackend() override;
  OpenAlAudioBackend(const OpenAlAudioBackend&) = delete;
  OpenAlAudioBackend& operator=(const OpenAlAudioBackend&) = delete;

  AudioChannelId CreateChannel() override;
  void DestroyChannel(AudioChannelId channel) override;
  void SetClip(AudioChannelId channel, AudioClipPtr clip) override;
  void SetVolume(AudioChannelId channel, float volume) override;
  void SetLoop(AudioChannelId channel, bool loop) override;
  void SetMute(AudioChannelId channel, bool mute) override;
  void Play(AudioChannelId channel) override;
  void Stop(AudioChannelId channel) override;
  bool IsPlaying(AudioChannelId channel) const override;

  /// The device's name as OpenAL reports it.
  const std::string& deviceName() const { return deviceName_; }
  /// Loopback devices only: mixes `frames` mono samples into `out`.
  void RenderLoopback(float* out, int frames);

 private:
  struct Device;
  struct Channel {
    unsigned source = 0;
    AudioClipPtr clip;
    float volume = 1.0f;
    bool mute = false;
  };

  explicit OpenAlAudioBackend(std::unique_ptr<Device> device);
  void MakeCurrent() const;
  Channel* Find(AudioChannelId channel);
  /// The clip's AL buffer, made on first use; 0 for a clip without samples.
  unsigned BufferFor(const AudioClipPtr& clip);
  void ApplyGain(const Channel& c);
  void ReleaseUnusedBuffers();

  std::unique_ptr<Device> device_;
  std::string deviceName_;
  std::unordered_map<AudioChannelId, Channel> channels_;
  std::unordered_map<const AudioClip*, std::pair<std::weak_ptr<const AudioClip>, unsigned>> buffers_;
  AudioChannelId nextId_ = 1;
};

/// The sound device if one opens, else the null back end (logged once as information).
std::unique_ptr<AudioBackend> OpenAudioBackend();

}  // namespace sky
