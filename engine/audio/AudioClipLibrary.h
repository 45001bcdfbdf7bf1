#pragma once
// The clips a game can play, by name. Scenes and components refer to clips by these names: a
// clip made in code ("Jump") or a WAV / Ogg Vorbis file inside the audio folder ("steps/gravel.ogg"
// is <folder>/steps/gravel.ogg), decoded the first time it is asked for.
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/AudioClip.h"

namespace sky {

class AudioClipLibrary {
 public:
  static constexpr const char* kDefaultFolder = "assets/audio";  ///< relative to the working directory

  /// Adds the clip, replacing one of the same name (channels already holding the old clip keep
  /// playing it).
  AudioClipPtr Add(AudioClip clip);
  AudioClipPtr Add(AudioClipPtr clip);
  /// A clip known only by its length.
  AudioClipPtr Add(std::string name, float duration) { return Add(AudioClip::Silent(std::move(name), duration)); }

  /// Null when there is no clip of that name yet (names are case-sensitive). Files not yet
  /// decoded are not found here; Get decodes them.
  AudioClipPtr Find(std::string_view name) const;
  bool Contains(std::string_view name) const { return Find(name) != nullptr; }
  /// Find, and for a file name not yet decoded, decodes the file from the audio folder. A file
  /// that is missing, refused or undecodable logs one warning with the reason and gives null.
  AudioClipPtr Get(std::string_view name);
  /// In name order.
  std::vector<std::string> names() const;

  const std::string& folder() const { return folder_; }
  /// Where file clip names are looked up.
  void SetFolder(std::string folder) { folder_ = std::move(folder); }
  /// The audio folder for a scene file: "audio" beside its "scenes" folder (assets/scenes/x.json
  /// -> assets/audio), else the default folder.
  static std::string FolderForScene(const std::string& sceneFile);

 private:
  std::map<std::string, AudioClipPtr, std::less<>> clips_;
  std::set<std::string, std::less<>> failedFiles_;  ///< warned about once
  std::string folder_ = kDefaultFolder;
};

}  // namespace sky
