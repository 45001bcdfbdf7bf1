#include "game/services/AudioManager.h"

#include <set>

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/scene/Registry.h"
#include "engine/scene/Trace.h"
#include "game/common/SceneErrors.h"

namespace game {

namespace {
constexpr const char* kType = "AudioManager";

/// Operations already reported while no manager exists; cleared when one takes `instance`.
std::set<std::string>& reportedAbsent() {
  static std::set<std::string> reported;
  return reported;
}

void TraceSound(const char* op, const std::string& name) { sky::Trace::Emit("sound", {{"op", op}, {"name", name}}); }
}  // namespace

SingleInstance<AudioManager> AudioManager::instance;

// A single function-local object serves the calls made without a manager. It is marked absent
// before it is handed out, so its operations stop at IsAbsent.
AudioManager& AudioManager::Absent() {
  static AudioManager standIn;
  standIn.absent_ = true;
  return standIn;
}

bool AudioManager::IsAbsent(const char* operation) {
  if (!absent_) return false;
  // The insert succeeds just once per operation name: ten Play calls without a manager log one
  // error, and a first Stop logs another.
  if (reportedAbsent().insert(operation).second)
    sky::Log::Error(std::string(kType) + ".instance: no sound manager in the scene; " + operation +
                    " does nothing (place one AudioManager with the game's sounds)");
  return true;
}

void AudioManager::Awake() {
  // 1-2. The first manager stays the only one, across scene loads.
  if (AudioManager* live = instance.get(); live && live != this) {
    // The whole object goes, not just this component, and the return keeps the duplicate from
    // building channels or taking over the instance.
    scene().Destroy(&object());
    return;
  }
  instance.Set(this);
  reportedAbsent().clear();
  scene().KeepAcrossLoads(&object());

  // 3-4. One channel per sound, all on this object.
  soundDictionary.clear();
  for (size_t i = 0; i < sounds.size(); ++i) {
    Sound& s = sounds[i];
    auto* source = object().AddComponent<sky::AudioSource>();
    source->SetClip(s.clip);
    source->SetVolume(s.volume);
    source->SetLoop(s.loop);
    s.source = source;
    // emplace keeps an existing entry. With "hit" at positions 0 and 3, the name stays at 0; the
    // sound at 3 still has a channel, but lookups by name do not reach it.
    if (!soundDictionary.emplace(s.name, i).second)
      ReportSceneError(*this, kType, "sounds",
                       "two sounds are named \"" + s.name + "\"; the first one is played for that name");
  }
}

AudioManager::Sound* AudioManager::Find(const std::string& soundName) {
  auto it = soundDictionary.find(soundName);
  // The table is public and may have shrunk since Awake, so a stored position of 4 with three
  // sounds left gives nullptr instead of a read past the end.
  if (it == soundDictionary.end() || it->second >= sounds.size()) return nullptr;
  return &sounds[it->second];
}

AudioManager::Sound* AudioManager::Lookup(const std::string& soundName) {
  Sound* s = Find(soundName);
  if (!s) {
    sky::Log::Warning("Sound: " + soundName + " not found!");
    return nullptr;
  }
  if (!s->source) {
    ReportSceneError(*this, kType, "sounds", "the channel of \"" + soundName + "\" is gone");
    return nullptr;
  }
  return s;
}

void AudioManager::Play(const std::string& soundName) {
  if (IsAbsent("Play")) return;
  Sound* s = Lookup(soundName);
  if (!s) return;
  // The global flag wins over a per-sound toggle at every play.
  s->source->SetMute(_isMuted);
  s->source->Play();
  TraceSound("play", soundName);
}

void AudioManager::Stop(const std::string& soundName) {
  if (IsAbsent("Stop")) return;
  Sound* s = Lookup(soundName);
  if (!s) return;
  s->source->Stop();
  TraceSound("stop", soundName);
}

void AudioManager::SetVolume(const std::string& soundName, float volume) {
  if (IsAbsent("SetVolume")) return;
  if (Sound* s = Lookup(soundName)) s->source->SetVolume(volume);
}

void AudioManager::ToggleMute(const std::string& soundName) {
  if (IsAbsent("ToggleMute")) return;
  // This reads the channel's own mute, so after MuteAll a toggle makes that one sound audible
  // until its next Play applies the flag again.
  if (Sound* s = Lookup(soundName)) s->source->SetMute(!s->source->mute());
}

void AudioManager::MuteAll() {
  if (IsAbsent("MuteAll")) return;
  // The flag covers sounds played later, while the loop reaches the channels that exist now.
  // Entries without a channel are skipped with no report.
  _isMuted = true;
  for (Sound& s : sounds)
    if (s.source) s.source->SetMute(true);
}

void AudioManager::UnmuteAll() {
  if (IsAbsent("UnmuteAll")) return;
  _isMuted = false;
  for (Sound& s : sounds)
    if (s.source) s.source->SetMute(false);
}

void AudioManager::Register() {
  sky::RecordBuilder<Sound>()
      .Field("name", &Sound::name, "key callers play it by; exact, case-sensitive")
      .Field("clip", &Sound::clip, "what it plays")
      .Field("volume", &Sound::volume, "0..1: the channel's volume at creation")
      .Field("loop", &Sound::loop, "the channel repeats the clip");
  sky::Registry::Instance()
      .Type<AudioManager>(kType)
      .Field("sounds", &AudioManager::sounds, "the table, in scene order")
      .State("_isMuted", &AudioManager::_isMuted, "applied to a sound each time it is played")
      .Op("Play", &AudioManager::Play)
      .Op("Stop", &AudioManager::Stop)
      .Op("SetVolume", &AudioManager::SetVolume)
      .Op("ToggleMute", &AudioManager::ToggleMute)
      .Op("MuteAll", &AudioManager::MuteAll)
      .Op("UnmuteAll", &AudioManager::UnmuteAll);
}

}  // namespace game
