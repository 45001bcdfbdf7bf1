#pragma once
// Sound files a scene names as clips: WAV or Ogg Vorbis, decoded with libsndfile (one library
// for both containers and every common WAV encoding, and Debian keeps it patched).
#include <optional>
#include <string>
#include <string_view>

#include "engine/audio/AudioClip.h"

namespace sky {

/// Whether a clip name names a file (".wav" or ".ogg", any case) rather than a clip made in code.
bool IsAudioFileName(std::string_view name);

/// Why a file clip name is refused, or empty when it is a plain relative path inside the audio
/// folder (no "..", no absolute path, no backslash, no empty part).
std::string CheckAudioFileName(std::string_view name);

/// Decodes a whole file to mono (channels averaged). The clip is named `clipName`. On failure
/// returns nothing and says why in `error`.
std::optional<AudioClip> DecodeAudioFile(const std::string& path, std::string clipName, std::string& error);

}  // namespace sky
