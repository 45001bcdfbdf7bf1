/*
 * Checks the clips that the engine brings along, both as entries in a library and as sound. The
 * first two tests play them by name in a scene without an installed backend and add them to a
 * library that already holds one of the names. The others measure the samples: EnergyAt gives the
 * strength of one pitch in a stretch of a clip, and comparing two pitches over the same stretch
 * shows which one sounds there.
 */
#include "engine/audio/BuiltInClips.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/NullAudioBackend.h"
#include "engine/audio/RegisterAudio.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/scene/SceneLoader.h"

namespace sky {
namespace {

/// Energy of one frequency in a stretch of samples (Goertzel), per sample.
double EnergyAt(const AudioClip& clip, double startSeconds, double seconds, double hz) {
  // Both values are cut down to whole samples. The stretch must lie inside the clip, as the loop
  // reads samples[first + i] without a bounds check, and count must not be zero because the result
  // is divided by it.
  const auto first = static_cast<std::size_t>(startSeconds * clip.sampleRate);
  const auto count = static_cast<std::size_t>(seconds * clip.sampleRate);
  // The angle that the frequency advances per sample, in radians.
  const double w = 2.0 * std::numbers::pi * hz / clip.sampleRate;
  double s1 = 0.0, s2 = 0.0;
  for (std::size_t i = 0; i < count; ++i) {
    const double s = clip.samples[first + i] + 2.0 * std::cos(w) * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  // The squared magnitude at hz, taken from the last two states alone. Dividing by count squared
  // makes stretches of different length comparable: a steady sine of amplitude A gives about A * A
  // / 4.
  return (s1 * s1 + s2 * s2 - 2.0 * std::cos(w) * s1 * s2) / static_cast<double>(count * count);
}

// Note 69 is A at 440 Hz and twelve notes make a factor of two, so note 36 is 33 semitones lower,
// about 65.4 Hz.
double Hz(int midiNote) { return 440.0 * std::pow(2.0, (midiNote - 69) / 12.0); }

TEST(BuiltInClipsTest, AHeadlessSceneNamesTheThreeClipsWithoutAWarningAndKnowsTheirLengths) {
  Log::SetStderr(false);
  RegisterAudioTypes();
  MemoryLog log;
  Scene scene;
  const LoadResult r = SceneLoader::LoadText(scene, R"({"objects": [
    {"id": "a", "components": [{"type": "AudioSource", "clip": "BackgroundMusic", "loop": true},
                               {"type": "AudioSource", "clip": "DeathSoundEffect"},
                               {"type": "AudioSource", "clip": "Jump"}]}]})", "clips.json");
  ASSERT_TRUE(r.ok) << r.error;
  scene.Step(0.1f);
  for (AudioSource* s : scene.FindById("a")->GetComponents<AudioSource>()) s->Play();
  EXPECT_TRUE(log.lines().empty()) << log.lines().front().text;

  auto* backend = dynamic_cast<NullAudioBackend*>(&AudioSystem::Of(scene).backend());
  ASSERT_NE(backend, nullptr);
  ASSERT_EQ(backend->records().size(), 3u);
  // The indices follow the order in the scene text: 0 is the music, 1 the death sound, 2 the jump.
  const auto sources = scene.FindById("a")->GetComponents<AudioSource>();
  // The jump is over within half a second; the death sound lasts a little longer; the music loops.
  scene.Step(0.5f);
  EXPECT_TRUE(sources[0]->isPlaying());
  EXPECT_TRUE(sources[1]->isPlaying());
  EXPECT_FALSE(sources[2]->isPlaying());
  scene.Step(0.5f);
  EXPECT_FALSE(sources[1]->isPlaying());
  for (int i = 0; i < 30; ++i) scene.Step(1.0f);
  EXPECT_TRUE(sources[0]->isPlaying());
  Log::SetStderr(true);
}

TEST(BuiltInClipsTest, AnAppsOwnClipOfTheSameNameIsKept) {
  AudioClipLibrary clips;
  // Three seconds is far from the built-in jump, which stays under half a second, so a replaced
  // clip would show in its duration.
  clips.Add("Jump", 3.0f);
  AddBuiltInClips(clips);
  EXPECT_FLOAT_EQ(clips.Find("Jump")->duration, 3.0f);
  // Compares pointers: the library holds the very clip that BuiltInClip returns, not a copy of it.
  EXPECT_EQ(clips.Find("BackgroundMusic"), BuiltInClip("BackgroundMusic"));
  EXPECT_EQ(clips.names().size(), 3u);
}

TEST(BuiltInClipsTest, TheMusicIsLongLoopsWithoutASeamAndFollowsItsChords) {
  const AudioClipPtr music = BuiltInClip("BackgroundMusic");
  ASSERT_NE(music, nullptr);
  EXPECT_GE(music->duration, 16.0f);
  ASSERT_FALSE(music->samples.empty());
  float peak = 0.0f;
  // The peak must stay within full scale, so that nothing clips, and above 0.2, so that a nearly
  // silent clip fails.
  for (float s : music->samples) peak = std::max(peak, std::abs(s));
  EXPECT_LE(peak, 1.0f);
  EXPECT_GT(peak, 0.2f);
  // Both ends are silent, so the loop does not click.
  EXPECT_LT(std::abs(music->samples.front()), 1e-3f);
  EXPECT_LT(std::abs(music->samples.back()), 1e-3f);
  // The first beat of each bar (2.4 s a bar) sounds its chord's root in the bass, C, A, F, G,
  // well above the other roots.
  const int roots[] = {36, 33, 29, 31};
  for (int bar = 0; bar < 4; ++bar) {
    const double at = bar * 2.4;
    for (int other = 0; other < 4; ++other) {
      if (other == bar) continue;
      // Half a second tells pitches about 2 Hz apart, and the closest roots, 29 at 43.7 Hz and 31
      // at 49.0 Hz, differ by more than 5 Hz. Four times the energy means twice the amplitude.
      EXPECT_GT(EnergyAt(*music, at, 0.5, Hz(roots[bar])), 4.0 * EnergyAt(*music, at, 0.5, Hz(roots[other])))
          << "bar " << bar << " against root " << roots[other];
    }
  }
}

TEST(BuiltInClipsTest, TheJumpRisesAndTheDeathSoundFalls) {
  const AudioClipPtr jump = BuiltInClip("Jump");
  const AudioClipPtr death = BuiltInClip("DeathSoundEffect");
  ASSERT_TRUE(jump && death);
  EXPECT_LT(jump->duration, 0.5f);
  EXPECT_GT(death->duration, jump->duration);
  // The first and last quarters, measured at their expected pitches.
  const double q = jump->duration / 4.0;
  // Each line compares two pitches in the same quarter, so the loudness of the clip there does not
  // matter.
  EXPECT_GT(EnergyAt(*jump, 0.0, q, 300.0), EnergyAt(*jump, 0.0, q, 700.0));
  EXPECT_GT(EnergyAt(*jump, 3 * q, q, 700.0), EnergyAt(*jump, 3 * q, q, 300.0));
  const double d = death->duration / 4.0;
  EXPECT_GT(EnergyAt(*death, 0.0, d, 480.0), EnergyAt(*death, 0.0, d, 130.0));
  EXPECT_GT(EnergyAt(*death, 3 * d, d, 130.0), EnergyAt(*death, 3 * d, d, 480.0));
  EXPECT_EQ(BuiltInClip("jump"), nullptr);  // names are exact
}

}  // namespace
}  // namespace sky
