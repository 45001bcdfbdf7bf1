#pragma once
// The three clips every run has, whatever the scene or the platform: the game plays
// "BackgroundMusic", "DeathSoundEffect" and "Jump" by name, so they are made here in code rather
// than shipped as files. Their samples are synthesised once per process and shared.
#include <string_view>

#include "engine/audio/AudioClipLibrary.h"

namespace sky {

namespace builtin_clips {
inline constexpr std::string_view kMusic = "BackgroundMusic";
inline constexpr std::string_view kDeath = "DeathSoundEffect";
inline constexpr std::string_view kJump = "Jump";
}  // namespace builtin_clips

/// Adds the three clips to `library`, leaving alone a clip of the same name it already holds
/// (an app or a test that brings its own).
void AddBuiltInClips(AudioClipLibrary& library);

/// The synthesised clip of that name, or null for any other name.
AudioClipPtr BuiltInClip(std::string_view name);

}  // namespace sky
