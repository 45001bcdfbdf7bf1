#pragma once
// The clips a game can play, by name. Scenes and components refer to clips by these names.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/AudioClip.h"

namespace sky {

class AudioClipLibrary {
 public:
  /// Adds the clip, replacing one of the same name (channels already holding the old clip keep
  /// playing it).
  AudioClipPtr Add(AudioClip clip);
  /// A clip known only by its length.
  AudioClipPtr Add(std::string name, float duration) { return Add(AudioClip::Silent(std::move(name), duration)); }

  /// Null when there is no clip of that name (names are case-sensitive).
  AudioClipPtr Find(std::string_view name) const;
  bool Contains(std::string_view name) const { return Find(name) != nullptr; }
  /// In name order.
  std::vector<std::string> names() const;

 private:
  std::map<std::string, AudioClipPtr, std::less<>> clips_;
};

}  // namespace sky
