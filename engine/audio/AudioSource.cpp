/*
 * Keeps a source's settings and mirrors them to a back end channel once one exists. Setters store
 * the value first and forward it only when there is a channel, so they work before Awake;
 * EnsureChannel later passes on all that was stored. Clip names are resolved through the scene's
 * AudioSystem, and Play tries again for a name that was missing earlier. OnDestroy or the
 * destructor gives the channel back.
 */
#include "engine/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioSystem.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/scene/Registry.h"

namespace sky {

AudioSource::~AudioSource() {
  if (channel_ != kNoAudioChannel && system_ != nullptr) system_->backend().DestroyChannel(channel_);
}

void AudioSource::EnsureChannel() {
  if (channel_ != kNoAudioChannel) return;
  // The system is looked up once, with the channel, and kept: channel ids mean something only to
  // the back end that issued them.
  system_ = &AudioSystem::Of(object().scene());
  channel_ = system_->backend().CreateChannel();
  AudioBackend& backend = system_->backend();
  backend.SetVolume(channel_, volume_);
  backend.SetLoop(channel_, loop_);
  backend.SetMute(channel_, mute_);
  ApplyClip();
}

// Needs system_ and channel_ to be set, so callers go through EnsureChannel or test the channel
// first. An empty or unresolved name passes a null clip, which also takes the previous clip off
// the channel.
void AudioSource::ApplyClip() {
  AudioClipPtr resolved;
  if (!clip_.empty()) {
    resolved = system_->clips().Get(clip_.name);
    // Remembering the name limits the warning to one for repeated attempts at the same missing
    // clip; a different missing name warns again.
    if (!resolved && warnedClip_ != clip_.name) {
      warnedClip_ = clip_.name;
      Log::Warning("AudioSource on '" + object().name() + "': field clip names \"" + clip_.name +
                   "\", which is not an audio clip; the source stays silent.");
    }
  }
  system_->backend().SetClip(channel_, std::move(resolved));
}

void AudioSource::SetClip(AudioClipRef clip) {
  clip_ = std::move(clip);
  if (channel_ != kNoAudioChannel) ApplyClip();
}

void AudioSource::SetVolume(float volume) {
  // NaN has to be caught here because std::clamp would let it through; the old volume stays.
  if (std::isnan(volume)) return;
  volume_ = std::clamp(volume, 0.0f, 1.0f);
  if (channel_ != kNoAudioChannel) system_->backend().SetVolume(channel_, volume_);
}

void AudioSource::SetLoop(bool loop) {
  loop_ = loop;
  if (channel_ != kNoAudioChannel) system_->backend().SetLoop(channel_, loop_);
}

void AudioSource::SetMute(bool mute) {
  mute_ = mute;
  if (channel_ != kNoAudioChannel) system_->backend().SetMute(channel_, mute_);
}

void AudioSource::Play() {
  // Checked before EnsureChannel, so a refused call creates no channel.
  if (!isActiveAndEnabled()) {
    Log::Warning("AudioSource on '" + object().name() + "': cannot play while the object is hidden or the source disabled.");
    return;
  }
  EnsureChannel();
  // A clip registered after this source was set up is found now.
  if (!clip_.empty() && warnedClip_ == clip_.name && system_->clips().Get(clip_.name)) ApplyClip();
  system_->backend().Play(channel_);
}

void AudioSource::Stop() {
  if (channel_ == kNoAudioChannel) return;
  system_->backend().Stop(channel_);
}

bool AudioSource::isPlaying() const {
  return channel_ != kNoAudioChannel && system_->backend().IsPlaying(channel_);
}

void AudioSource::Awake() { EnsureChannel(); }

// Stop is skipped for a source that is not playing, so hiding a silent object sends no Stop event
// to the observer.
void AudioSource::OnDisable() {
  // Hiding an object silences its sounds.
  if (isPlaying()) Stop();
}

void AudioSource::OnDestroy() {
  if (channel_ == kNoAudioChannel) return;
  system_->backend().DestroyChannel(channel_);
  // Resetting the id keeps the destructor from destroying the same channel a second time.
  channel_ = kNoAudioChannel;
}

void AudioSource::Register() {
  Registry::Instance()
      .Type<AudioSource>("AudioSource")
      .Property("clip", &AudioSource::clip, &AudioSource::SetClip, FieldAccess::Editor, "the clip played, by name; null = none")
      .Property("volume", &AudioSource::volume, &AudioSource::SetVolume, FieldAccess::Editor, "0..1")
      .Property("loop", &AudioSource::loop, &AudioSource::SetLoop, FieldAccess::Editor, "the clip starts again when it ends")
      .Property("mute", &AudioSource::mute, &AudioSource::SetMute, FieldAccess::Editor, "plays silently")
      .Op("Play", &AudioSource::Play)
      .Op("Stop", &AudioSource::Stop)
      .Members(
          [](const AudioSource& s, const std::string& name, json& out) {
            // Only isPlaying is answered here, computed on each read; the second function accepts
            // no name, so it cannot be written this way.
            if (name != "isPlaying") return false;
            out = s.isPlaying();
            return true;
          },
          [](AudioSource&, const std::string&, const json&) { return false; });
}

}  // namespace sky
