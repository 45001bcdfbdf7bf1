#include "engine/audio/AudioClipLibrary.h"

namespace sky {

AudioClipPtr AudioClipLibrary::Add(AudioClip clip) {
  std::string name = clip.name;
  auto ptr = std::make_shared<const AudioClip>(std::move(clip));
  clips_[std::move(name)] = ptr;
  return ptr;
}

AudioClipPtr AudioClipLibrary::Find(std::string_view name) const {
  const auto it = clips_.find(name);
  return it == clips_.end() ? nullptr : it->second;
}

std::vector<std::string> AudioClipLibrary::names() const {
  std::vector<std::string> out;
  out.reserve(clips_.size());
  for (const auto& [name, clip] : clips_) out.push_back(name);
  return out;
}

}  // namespace sky
