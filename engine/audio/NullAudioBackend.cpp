/*
 * Imitates playback without sound: a channel stores its start time, and whether it is playing
 * follows from comparing that with the clock. Sounding holds this rule, and the queries, SetLoop
 * and OnAdvance all rely on it. Play and Stop also go through Record, which logs them and tells
 * the observer. Calls with an unknown channel id do nothing, and queries then return false, 0 or
 * null.
 */
#include "engine/audio/NullAudioBackend.h"

#include <algorithm>
#include <cmath>

namespace sky {

AudioChannelId NullAudioBackend::CreateChannel() {
  const AudioChannelId id = nextId_++;
  channels_.emplace(id, NullAudioChannel{});
  return id;
}

void NullAudioBackend::DestroyChannel(AudioChannelId channel) { channels_.erase(channel); }

NullAudioChannel* NullAudioBackend::Find(AudioChannelId channel) {
  const auto it = channels_.find(channel);
  return it == channels_.end() ? nullptr : &it->second;
}

const NullAudioChannel* NullAudioBackend::channel(AudioChannelId channel) const {
  const auto it = channels_.find(channel);
  return it == channels_.end() ? nullptr : &it->second;
}

bool NullAudioBackend::Sounding(const NullAudioChannel& c) const {
  // A clip without length has nothing to play, looping or not.
  if (!c.playing || !c.clip || c.clip->duration <= 0.0f) return false;
  // The end is exclusive: a 2 s clip started at 1.0 is over when the clock reads 3.0.
  return c.loop || time() - c.startedAt < static_cast<double>(c.clip->duration);
}

void NullAudioBackend::SetClip(AudioChannelId id, AudioClipPtr clip) {
  if (auto* c = Find(id)) {
    c->clip = std::move(clip);
    // Stops the channel even if the same clip is set again, and records no Stop event.
    c->playing = false;
  }
}

void NullAudioBackend::SetVolume(AudioChannelId id, float volume) {
  if (auto* c = Find(id); c && !std::isnan(volume)) c->volume = std::clamp(volume, 0.0f, 1.0f);
}

void NullAudioBackend::SetLoop(AudioChannelId id, bool loop) {
  auto* c = Find(id);
  if (!c || c->loop == loop) return;
  if (!Sounding(*c)) {
    // A clip that already ended does not come back by being set to loop.
    c->playing = false;
  } else if (!loop) {
    // Leaving a loop: the pass under way still plays to its end.
    const double duration = c->clip->duration;
    // Moves the start to that of the current pass. With a 2 s clip started at 1.0 and the clock at
    // 6.5, 5.5 s have elapsed, 1.5 s into the pass; the start becomes 5.0 and the clip ends at
    // 7.0.
    c->startedAt = time() - std::fmod(time() - c->startedAt, duration);
  }
  // Assigned last, because Sounding above must judge the channel by its old loop setting.
  c->loop = loop;
}

void NullAudioBackend::SetMute(AudioChannelId id, bool mute) {
  if (auto* c = Find(id)) c->mute = mute;
}

void NullAudioBackend::Play(AudioChannelId id) {
  auto* c = Find(id);
  if (!c) return;
  // Without a clip nothing plays, but the call is still recorded, with an empty clip name.
  c->playing = c->clip != nullptr;
  c->startedAt = time();
  Record(AudioOp::Play, id, *c);
}

void NullAudioBackend::Stop(AudioChannelId id) {
  auto* c = Find(id);
  if (!c) return;
  c->playing = false;
  Record(AudioOp::Stop, id, *c);
}

bool NullAudioBackend::IsPlaying(AudioChannelId id) const {
  const auto* c = channel(id);
  return c != nullptr && Sounding(*c);
}

double NullAudioBackend::PlaybackPosition(AudioChannelId id) const {
  const auto* c = channel(id);
  if (c == nullptr || !Sounding(*c)) return 0.0;
  const double elapsed = time() - c->startedAt;
  // A looping 2 s clip with 5 s elapsed is at 1 s. Sounding has already ruled out a null clip and
  // a zero duration.
  return c->loop ? std::fmod(elapsed, static_cast<double>(c->clip->duration)) : elapsed;
}

// Runs after Advance has moved the clock, and clears the flag of clips that ended in that step.
void NullAudioBackend::OnAdvance() {
  for (auto& [id, c] : channels_)
    if (c.playing && !Sounding(c)) c.playing = false;
}

void NullAudioBackend::Record(AudioOp op, AudioChannelId id, const NullAudioChannel& c) {
  AudioEvent event{op, c.clip ? c.clip->name : std::string(), id, time()};
  // Stored before the observer is told, so an observer that reads the records finds this event
  // there.
  records_.push_back(event);
  Notify(event);
}

}  // namespace sky
