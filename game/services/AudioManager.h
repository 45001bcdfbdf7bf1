#pragma once
// The game's one sound manager: a table of named sounds, one playback channel each, played,
// stopped, re-levelled and muted by name. The first manager created becomes `instance` and
// survives scene loads; a later one removes its own object.
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/audio/AudioClipRef.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Component.h"
#include "game/services/SingleInstance.h"

namespace game {

class AudioManager : public sky::Component {
 public:
  struct Sound {
    std::string name;                 ///< key callers play it by; exact, case-sensitive
    sky::AudioClipRef clip;           ///< what it plays
    float volume = 1.0f;              ///< 0..1: the channel's volume at creation
    bool loop = false;                ///< the channel repeats the clip
    sky::Ref<sky::AudioSource> source;  ///< the channel made for it at creation (not in scene files)
  };

  static SingleInstance<AudioManager> instance;

  bool _isMuted = false;               ///< applied to a sound each time it is played
  std::vector<Sound> sounds;           ///< the table, in scene order
  std::unordered_map<std::string, size_t> soundDictionary;  ///< name -> index in sounds

  void Awake() override;

  /// Mute to _isMuted, then play from the beginning. An unknown name logs
  /// "Sound: <name> not found!" as a warning and does nothing.
  void Play(const std::string& soundName);
  void Stop(const std::string& soundName);
  /// The channel only; the record's volume stays.
  void SetVolume(const std::string& soundName, float volume);
  /// Inverts the channel's mute until its next Play; _isMuted stays.
  void ToggleMute(const std::string& soundName);
  void MuteAll();
  void UnmuteAll();

  /// The record of that name, or nullptr (no warning).
  Sound* Find(const std::string& soundName);

  static void Register();
  /// The stand-in `instance` gives when no manager exists.
  static AudioManager& Absent();

 private:
  /// The record, or nullptr after the warning.
  Sound* Lookup(const std::string& soundName);
  /// True (after one error) when this is the stand-in.
  bool IsAbsent(const char* operation);
  bool absent_ = false;
};

}  // namespace game
