/*
 * Plays clips through OpenAL, with a source for each channel and a buffer of 16-bit samples that
 * channels holding the same clip share. A factory opens the device and its context and hands both
 * to the constructor. Most channel methods then look up the id, which also makes this back end's
 * context current, and pass the change to the source; an unknown id is ignored. A channel may have
 * source 0, in which case it keeps its state and still reports Play and Stop but makes no sound.
 */
#include "engine/audio/OpenAlAudioBackend.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include <AL/al.h>
#include <AL/alc.h>
#ifdef __EMSCRIPTEN__
// The browser's OpenAL (emscripten's, on Web Audio) has no loopback extension; its types are
// declared here so the rest reads the same.
using LPALCRENDERSAMPLESSOFT = void (*)(ALCdevice*, ALCvoid*, ALCsizei);
#else
#include <AL/alext.h>
#endif

#include "engine/audio/NullAudioBackend.h"
#include "engine/core/Log.h"

namespace sky {

struct OpenAlAudioBackend::Device {
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  LPALCRENDERSAMPLESSOFT renderSamples = nullptr;  ///< loopback devices only

  // Also cleans up a half-opened device when a factory returns early. The order matters: a context
  // must not be current when it is destroyed, and a device can close only after its contexts are
  // gone.
  ~Device() {
    if (context) {
      if (alcGetCurrentContext() == context) alcMakeContextCurrent(nullptr);
      alcDestroyContext(context);
    }
    if (device) alcCloseDevice(device);
  }
};

namespace {

// AL takes 16-bit mono everywhere; float buffers are an extension.
std::vector<ALshort> ToPcm16(const std::vector<float>& samples) {
  // Clamping comes first because a larger value would wrap in 16 bits: 1.5 would give 49151,
  // stored as -16385. With it, 1.5 and 1.0 both give 32767, -1.0 gives -32767 and 0.5 gives 16384.
  std::vector<ALshort> pcm(samples.size());
  std::transform(samples.begin(), samples.end(), pcm.begin(), [](float s) {
    return static_cast<ALshort>(std::lround(std::clamp(s, -1.0f, 1.0f) * SHRT_MAX));
  });
  return pcm;
}

}  // namespace

std::unique_ptr<OpenAlAudioBackend> OpenAlAudioBackend::OpenDevice(const char* deviceName) {
  auto device = std::make_unique<Device>();
  device->device = alcOpenDevice(deviceName);
  if (!device->device) return nullptr;
  device->context = alcCreateContext(device->device, nullptr);
  if (!device->context || !alcMakeContextCurrent(device->context)) return nullptr;
  return std::unique_ptr<OpenAlAudioBackend>(new OpenAlAudioBackend(std::move(device)));
}

std::unique_ptr<OpenAlAudioBackend> OpenAlAudioBackend::OpenLoopback(int sampleRate) {
#ifdef __EMSCRIPTEN__
  (void)sampleRate;
  return nullptr;
#else
  if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return nullptr;
  auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  auto device = std::make_unique<Device>();
  // Extension functions are looked up at run time, and both must be found before a device is
  // opened.
  device->renderSamples = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  if (!openLoopback || !device->renderSamples) return nullptr;
  device->device = openLoopback(nullptr);
  if (!device->device) return nullptr;
  // Key and value pairs ended by 0. Mono float output means that one frame is one float in
  // RenderLoopback's buffer.
  const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_MONO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                               ALC_FREQUENCY, sampleRate, 0};
  device->context = alcCreateContext(device->device, attributes);
  if (!device->context || !alcMakeContextCurrent(device->context)) return nullptr;
  return std::unique_ptr<OpenAlAudioBackend>(new OpenAlAudioBackend(std::move(device)));
#endif
}

OpenAlAudioBackend::OpenAlAudioBackend(std::unique_ptr<Device> device) : device_(std::move(device)) {
  const ALCchar* name = alcGetString(device_->device, ALC_DEVICE_SPECIFIER);
  // The name can come back null, which a std::string must not be assigned from.
  deviceName_ = name ? name : "";
}

OpenAlAudioBackend::~OpenAlAudioBackend() {
  // Sources go before buffers, since AL refuses to delete a buffer that a source still uses. The
  // context outlives both, because device_ is destroyed after this body.
  MakeCurrent();
  for (auto& [id, c] : channels_) alDeleteSources(1, &c.source);
  for (auto& [clip, entry] : buffers_) alDeleteBuffers(1, &entry.second);
}

void OpenAlAudioBackend::MakeCurrent() const {
  // AL calls go to the current context: another back end (a second device, a test's loopback)
  // may have taken it.
  if (alcGetCurrentContext() != device_->context) alcMakeContextCurrent(device_->context);
}

OpenAlAudioBackend::Channel* OpenAlAudioBackend::Find(AudioChannelId channel) {
  // Done here so that callers can make AL calls on the result straight away.
  MakeCurrent();
  const auto it = channels_.find(channel);
  return it == channels_.end() ? nullptr : &it->second;
}

AudioChannelId OpenAlAudioBackend::CreateChannel() {
  MakeCurrent();
  Channel c;
  alGenSources(1, &c.source);
  if (alGetError() != AL_NO_ERROR) {
    // Out of hardware voices: the channel exists but stays silent.
    c.source = 0;
  }
  const AudioChannelId id = nextId_++;
  channels_.emplace(id, std::move(c));
  return id;
}

void OpenAlAudioBackend::DestroyChannel(AudioChannelId channel) {
  MakeCurrent();
  auto it = channels_.find(channel);
  if (it == channels_.end()) return;
  // The source must go and the channel be erased before the buffer sweep, or the clip would still
  // count as used.
  if (it->second.source) alDeleteSources(1, &it->second.source);
  channels_.erase(it);
  ReleaseUnusedBuffers();
}

unsigned OpenAlAudioBackend::BufferFor(const AudioClipPtr& clip) {
  if (!clip || clip->samples.empty()) return 0;
  // The key is a bare address, which a new clip may reuse after an old one is freed. The weak
  // pointer tells the two apart, so an expired entry is not taken for a match.
  if (auto it = buffers_.find(clip.get()); it != buffers_.end() && !it->second.first.expired()) return it->second.second;
  const std::vector<ALshort> pcm = ToPcm16(clip->samples);
  ALuint buffer = 0;
  alGenBuffers(1, &buffer);
  alBufferData(buffer, AL_FORMAT_MONO16, pcm.data(), static_cast<ALsizei>(pcm.size() * sizeof(ALshort)), clip->sampleRate);
  if (alGetError() != AL_NO_ERROR) {
    alDeleteBuffers(1, &buffer);
    Log::Warning("Audio: the sound device refused the samples of clip \"" + clip->name + "\"; it stays silent.");
    return 0;
  }
  buffers_[clip.get()] = {clip, buffer};
  return buffer;
}

void OpenAlAudioBackend::ReleaseUnusedBuffers() {
  // A clip held by two channels keeps its buffer until the second lets go. Callers detach the
  // source first, as AL will not delete an attached buffer.
  for (auto it = buffers_.begin(); it != buffers_.end();) {
    const bool used = std::any_of(channels_.begin(), channels_.end(),
                                  [&](const auto& entry) { return entry.second.clip.get() == it->first; });
    if (used) {
      ++it;
    } else {
      alDeleteBuffers(1, &it->second.second);
      it = buffers_.erase(it);
    }
  }
}

void OpenAlAudioBackend::SetClip(AudioChannelId id, AudioClipPtr clip) {
  Channel* c = Find(id);
  if (!c) return;
  c->clip = std::move(clip);
  if (c->source) {
    // AL does not accept a new buffer on a playing or paused source, so it is stopped first.
    // Buffer 0, for a null or empty clip, detaches the old one.
    alSourceStop(c->source);
    alSourcei(c->source, AL_BUFFER, static_cast<ALint>(BufferFor(c->clip)));
  }
  ReleaseUnusedBuffers();
}

void OpenAlAudioBackend::ApplyGain(const Channel& c) {
  // Mute is a gain of 0, so a muted channel keeps its place in the clip.
  if (c.source) alSourcef(c.source, AL_GAIN, c.mute ? 0.0f : c.volume);
}

void OpenAlAudioBackend::SetVolume(AudioChannelId id, float volume) {
  Channel* c = Find(id);
  // NaN would pass through the clamp, as its comparisons are all false.
  if (!c || std::isnan(volume)) return;
  c->volume = std::clamp(volume, 0.0f, 1.0f);
  ApplyGain(*c);
}

void OpenAlAudioBackend::SetLoop(AudioChannelId id, bool loop) {
  if (Channel* c = Find(id); c && c->source) alSourcei(c->source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
}

void OpenAlAudioBackend::SetMute(AudioChannelId id, bool mute) {
  if (Channel* c = Find(id)) {
    c->mute = mute;
    ApplyGain(*c);
  }
}

void OpenAlAudioBackend::Play(AudioChannelId id) {
  Channel* c = Find(id);
  if (!c) return;
  if (c->source && BufferFor(c->clip) != 0) {
    // Rewinding makes Play start from the beginning, even on a source that is playing or paused.
    alSourceRewind(c->source);
    alSourcePlay(c->source);
  }
  Notify({AudioOp::Play, c->clip ? c->clip->name : std::string(), id, time()});
}

void OpenAlAudioBackend::Stop(AudioChannelId id) {
  Channel* c = Find(id);
  if (!c) return;
  if (c->source) alSourceStop(c->source);
  Notify({AudioOp::Stop, c->clip ? c->clip->name : std::string(), id, time()});
}

bool OpenAlAudioBackend::IsPlaying(AudioChannelId id) const {
  MakeCurrent();
  const auto it = channels_.find(id);
  if (it == channels_.end() || !it->second.source) return false;
  ALint state = AL_STOPPED;
  alGetSourcei(it->second.source, AL_SOURCE_STATE, &state);
  // A paused source counts as not playing, as does one whose clip has run out.
  return state == AL_PLAYING;
}

void OpenAlAudioBackend::Suspend() {
  MakeCurrent();
  for (auto& [id, c] : channels_) {
    if (!c.source) continue;
    ALint state = AL_STOPPED;
    alGetSourcei(c.source, AL_SOURCE_STATE, &state);
    // Only sources that are sounding are paused and remembered, so Resume does not start one that
    // had already stopped.
    if (state != AL_PLAYING) continue;
    alSourcePause(c.source);
    paused_.push_back(id);
  }
}

void OpenAlAudioBackend::Resume() {
  // The list is taken and emptied first, so a second Resume does nothing. An id listed twice,
  // after Suspend, Play and Suspend, is harmless: the first pass starts it and the second finds it
  // no longer paused.
  const std::vector<AudioChannelId> paused = std::move(paused_);
  paused_.clear();
  for (AudioChannelId id : paused) {
    Channel* c = Find(id);  // a channel destroyed meanwhile is gone
    if (!c || !c->source) continue;
    ALint state = AL_STOPPED;
    alGetSourcei(c->source, AL_SOURCE_STATE, &state);
    if (state == AL_PAUSED) alSourcePlay(c->source);  // a Stop or Play meanwhile decided already
  }
}

void OpenAlAudioBackend::RenderLoopback(float* out, int frames) {
  // `out` needs room for `frames` floats. On an ordinary device it is left unwritten.
  if (device_->renderSamples && frames > 0) device_->renderSamples(device_->device, out, frames);
}

std::unique_ptr<AudioBackend> OpenAudioBackend() {
  if (auto device = OpenAlAudioBackend::OpenDevice()) return device;
  Log::Info("Audio: no sound device opened; playing silently.");
  return std::make_unique<NullAudioBackend>();
}

}  // namespace sky
