/*
 * Keeps clips in a map by name and fills it on demand from sound files. Get tries the map, then
 * the file name rules, then the decoder, and stores a success through Add so that the next request
 * is a plain lookup. Names that failed are remembered, which spares repeated disk reads and
 * warnings.
 */
#include "engine/audio/AudioClipLibrary.h"

#include <filesystem>

#include "engine/audio/AudioFile.h"
#include "engine/core/Log.h"

namespace sky {

AudioClipPtr AudioClipLibrary::Add(AudioClip clip) { return Add(std::make_shared<const AudioClip>(std::move(clip))); }

AudioClipPtr AudioClipLibrary::Add(AudioClipPtr clip) {
  if (!clip) return nullptr;
  clips_[clip->name] = clip;
  return clip;
}

AudioClipPtr AudioClipLibrary::Find(std::string_view name) const {
  const auto it = clips_.find(name);
  return it == clips_.end() ? nullptr : it->second;
}

AudioClipPtr AudioClipLibrary::Get(std::string_view name) {
  if (AudioClipPtr found = Find(name)) return found;
  // The map was searched first, so a clip added in code under a failed file name is still found.
  if (!IsAudioFileName(name) || failedFiles_.contains(name)) return nullptr;
  std::string error = CheckAudioFileName(name);
  std::optional<AudioClip> clip;
  const std::string path = folder_ + "/" + std::string(name);
  // Decoding is skipped for a refused name; clip then stays empty and the refusal reason reaches
  // the warning below.
  if (error.empty()) clip = DecodeAudioFile(path, std::string(name), error);
  if (!clip) {
    failedFiles_.emplace(name);
    Log::Warning("Audio clip \"" + std::string(name) + "\": cannot read " + path + ": " + error);
    return nullptr;
  }
  return Add(std::move(*clip));
}

std::string AudioClipLibrary::FolderForScene(const std::string& sceneFile) {
  const std::filesystem::path folder = std::filesystem::path(sceneFile).parent_path();
  // Only the direct parent folder counts: "scenes/x.json" gives "audio", while
  // "assets/scenes/cave/x.json" falls back to the default.
  if (folder.filename() == "scenes") return (folder.parent_path() / "audio").string();
  return kDefaultFolder;
}

std::vector<std::string> AudioClipLibrary::names() const {
  std::vector<std::string> out;
  out.reserve(clips_.size());
  for (const auto& [name, clip] : clips_) out.push_back(name);
  return out;
}

}  // namespace sky
