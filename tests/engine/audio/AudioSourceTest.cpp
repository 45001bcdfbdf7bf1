/*
 * Drives AudioSource components through a real scene while a NullAudioBackend stands in for the
 * sound device. The fixture installs the backend and a two-clip library into the scene, so a test
 * loads JSON, calls operations or setters on a source, and then reads the effect from the
 * backend's channels and its list of Play and Stop records. Time moves only through Scene::Step,
 * which makes the end of a clip exact. The last test leaves out the installation and checks what a
 * scene gets by itself.
 */
#include "engine/audio/AudioSource.h"

#include <gtest/gtest.h>

#include "engine/audio/AudioSystem.h"
#include "engine/audio/NullAudioBackend.h"
#include "engine/audio/RegisterAudio.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/scene/ObjectPath.h"
#include "engine/scene/SceneLoader.h"

namespace sky {
namespace {

// Three sources for three needs: every field set, only a clip set so that it plays once at full
// volume, and nothing set so that the defaults show.
constexpr const char* kScene = R"({
  "objects": [
    {"id": "music", "name": "Music", "components": [
      {"type": "AudioSource", "clip": "BackgroundMusic", "volume": 0.5, "loop": true}]},
    {"id": "jump", "name": "Jumper", "components": [{"type": "AudioSource", "clip": "Jump"}]},
    {"id": "bare", "name": "Bare", "components": [{"type": "AudioSource"}]}
  ]})";

class AudioSourceTest : public ::testing::Test {
 protected:
  // The types must be registered before a scene text can name AudioSource, and the system is
  // installed before loading so that the sources take their channels from audio_.
  AudioSourceTest() {
    Log::SetStderr(false);
    RegisterAudioTypes();
    clips_.Add("Jump", 1.0f);
    clips_.Add("BackgroundMusic", 2.0f);
    AudioSystem::Install(scene_, audio_, clips_);
  }
  ~AudioSourceTest() override { Log::SetStderr(true); }

  // A failed ASSERT returns from this helper only; the test that called it goes on.
  void Load(const std::string& text) {
    const LoadResult r = SceneLoader::LoadText(scene_, text, "test.json");
    ASSERT_TRUE(r.ok) << r.error;
  }
  // On failure the returned json stays null, which is also how an unset clip reads, so the EXPECT
  // on the result of ReadPath tells the two apart.
  json Read(const std::string& path) {
    json out;
    std::string error;
    EXPECT_TRUE(ReadPath(scene_, path, out, error)) << error;
    return out;
  }
  void Call(const std::string& binding) {
    std::string error;
    EXPECT_TRUE(CallOperation(scene_, binding, error)) << error;
  }
  // Dereferences without a check: the id must be in the loaded scene and its object must carry an
  // AudioSource.
  AudioSource& Source(const char* id) { return *scene_.FindById(id)->GetComponent<AudioSource>(); }
  void StepQuarters(int n) {
    // A quarter second is exact in binary, so sums of steps can be compared with == against clip
    // lengths.
    for (int i = 0; i < n; ++i) scene_.Step(0.25f);
  }

  // Members are destroyed in reverse order, so the scene and its sources go first, while the
  // backend and the library they use still exist.
  NullAudioBackend audio_;
  AudioClipLibrary clips_;
  Scene scene_;
  MemoryLog log_;
};

TEST_F(AudioSourceTest, SceneFieldsReachTheChannelAndDefaultsAreThoseOfTheTable) {
  Load(kScene);
  EXPECT_EQ(Read("#music/AudioSource.clip"), "BackgroundMusic");
  EXPECT_EQ(Read("#music/AudioSource.volume"), 0.5);
  EXPECT_EQ(Read("#music/AudioSource.loop"), true);
  EXPECT_EQ(Read("#bare/AudioSource.clip"), nullptr);
  EXPECT_EQ(Read("#bare/AudioSource.volume"), 1.0);
  EXPECT_EQ(Read("#bare/AudioSource.loop"), false);
  EXPECT_EQ(Read("#bare/AudioSource.mute"), false);
  EXPECT_EQ(Read("#bare/AudioSource.isPlaying"), false);
  EXPECT_EQ(audio_.channelCount(), 3u);

  Call("#music/AudioSource.Play");
  // The channel id is taken from the newest record, so this line needs the Play just before it.
  const AudioChannelId channel = audio_.records().back().channel;
  ASSERT_NE(audio_.channel(channel), nullptr);
  EXPECT_EQ(audio_.channel(channel)->volume, 0.5f);
  EXPECT_TRUE(audio_.channel(channel)->loop);
  EXPECT_EQ(audio_.channel(channel)->clip->name, "BackgroundMusic");
  // The source without a clip loaded too, so a missing clip name by itself is no reason for a
  // warning.
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(AudioSourceTest, PlayRunsForTheClipOnTheRealFrameClockAndStopEndsIt) {
  Load(kScene);
  scene_.time().timeScale = 0.0f;  // paused game time: sounds still run on real time
  StepQuarters(1);
  Call("#jump/AudioSource.Play");
  Call("#music/AudioSource.Play");
  // The channel ids are copied from the records themselves; the comparison therefore checks the
  // operation, clip name, clock and number of records, not which ids were given out.
  EXPECT_EQ(audio_.records(), (std::vector<AudioEvent>{{AudioOp::Play, "Jump", audio_.records()[0].channel, 0.25},
                                                       {AudioOp::Play, "BackgroundMusic", audio_.records()[1].channel, 0.25}}));
  std::vector<bool> jumpPlaying;
  for (int i = 0; i < 5; ++i) {
    StepQuarters(1);
    jumpPlaying.push_back(Source("jump").isPlaying());
  }
  // A 1 s clip started at 0.25 ends at 1.25, the fourth step.
  EXPECT_EQ(jumpPlaying, (std::vector<bool>{true, true, true, false, false}));
  EXPECT_EQ(Read("#music/AudioSource.isPlaying"), true);  // looping past its 2 s
  // The clock goes from 1.5 to 3.5, which is 3.25 s after the music started, so a 2 s clip can
  // only still be playing because it loops.
  StepQuarters(8);
  EXPECT_TRUE(Source("music").isPlaying());
  Call("#music/AudioSource.Stop");
  EXPECT_FALSE(Source("music").isPlaying());
  EXPECT_EQ(audio_.records().back().op, AudioOp::Stop);
  EXPECT_EQ(audio_.records().back().clip, "BackgroundMusic");
}

TEST_F(AudioSourceTest, SettingsChangedInCodeOrByPathApplyAtOnceAndAreClamped) {
  Load(kScene);
  AudioSource& jump = Source("jump");
  jump.Play();
  const AudioChannelId channel = audio_.records().back().channel;
  jump.SetMute(true);
  // Both setters act on the channel that is already playing, without another Play; -2 is held at
  // 0, and the 3.0 written by path below at 1.
  jump.SetVolume(-2.0f);
  EXPECT_TRUE(audio_.channel(channel)->mute);
  EXPECT_EQ(audio_.channel(channel)->volume, 0.0f);
  std::string error;
  ASSERT_TRUE(WritePath(scene_, "#jump/AudioSource.volume", 3.0, error)) << error;
  EXPECT_EQ(jump.volume(), 1.0f);
  EXPECT_EQ(audio_.channel(channel)->volume, 1.0f);
  ASSERT_TRUE(WritePath(scene_, "#jump/AudioSource.clip", "BackgroundMusic", error)) << error;
  EXPECT_EQ(audio_.channel(channel)->clip->name, "BackgroundMusic");
  EXPECT_FALSE(jump.isPlaying());  // a new clip stops the old one
}

TEST_F(AudioSourceTest, AnUnknownClipWarnsOnceAndPlaysNothingUntilItExists) {
  Load(R"({"objects": [{"id": "a", "name": "Speaker", "components": [{"type": "AudioSource", "clip": "Fanfare"}]}]})");
  EXPECT_EQ(log_.Count(LogLevel::Warning), 1);
  EXPECT_TRUE(log_.Contains("Speaker"));
  EXPECT_TRUE(log_.Contains("\"Fanfare\""));
  Source("a").Play();
  Source("a").Play();
  EXPECT_FALSE(Source("a").isPlaying());
  EXPECT_EQ(log_.Count(LogLevel::Warning), 1);

  // The name is looked up again on Play, so a clip added after the load is found without setting
  // the field again.
  clips_.Add("Fanfare", 3.0f);
  Source("a").Play();
  EXPECT_TRUE(Source("a").isPlaying());
  EXPECT_EQ(audio_.records().back().clip, "Fanfare");
}

TEST_F(AudioSourceTest, HiddenSourcesDoNotPlayAndHidingSilencesThem) {
  Load(kScene);
  AudioSource& music = Source("music");
  music.Play();
  scene_.FindById("music")->SetActive(false);
  EXPECT_FALSE(music.isPlaying());
  EXPECT_EQ(audio_.records().back().op, AudioOp::Stop);
  // Play on a hidden source must not reach the backend at all: the record count stays the same and
  // a warning names the object instead.
  const std::size_t before = audio_.records().size();
  music.Play();
  EXPECT_EQ(audio_.records().size(), before);
  EXPECT_EQ(log_.Count(LogLevel::Warning), 1);
  EXPECT_TRUE(log_.Contains("Music"));
}

TEST_F(AudioSourceTest, DestroyingTheObjectReleasesItsChannel) {
  Load(kScene);
  scene_.Destroy(scene_.FindById("jump"));
  // Destroy only marks the object; the step carries it out, taking the three channels down to two.
  scene_.Step(0.25f);
  EXPECT_EQ(audio_.channelCount(), 2u);
}

TEST_F(AudioSourceTest, BadFieldValuesFailTheLoadWithTheirPath) {
  struct Case {
    const char* field;
    const char* value;
  };
  // The first four values have the wrong JSON type. The last has the right one, but isPlaying is a
  // state to read and not a field a scene may set.
  for (const Case& c : {Case{"clip", "5"}, Case{"volume", "\"loud\""}, Case{"loop", "1"}, Case{"mute", "null"},
                        Case{"isPlaying", "true"}}) {
    const std::string text = std::string(R"({"objects": [{"components": [{"type": "AudioSource", ")") + c.field +
                             "\": " + c.value + "}]}]}";
    const LoadResult r = SceneLoader::LoadText(scene_, text, "bad.json");
    EXPECT_FALSE(r.ok) << c.field;
    EXPECT_NE(r.error.find(std::string("/objects/0/components/0/") + c.field), std::string::npos) << r.error;
  }
  // None of the five failed loads may leave a channel behind.
  EXPECT_EQ(audio_.channelCount(), 0u);
}

// No AudioSystem::Install here: the scene has to come up with a system, a library and a backend of
// its own.
TEST(AudioSourceHeadlessTest, ASceneWithoutAudioGetsTheNullBackEnd) {
  RegisterAudioTypes();
  Scene scene;
  SceneObject* o = scene.CreateObject("Speaker");
  AudioSource* source = o->AddComponent<AudioSource>();
  scene.Step(0.1f);
  auto* system = scene.GetService<AudioSystem>();
  ASSERT_NE(system, nullptr);
  system->clips().Add("Jump", 0.5f);
  source->SetClip({"Jump"});
  source->Play();
  EXPECT_TRUE(source->isPlaying());
  // The cast gives null for any other kind of backend, so the ASSERT below checks the type as well
  // as guarding the pointer.
  auto* backend = dynamic_cast<NullAudioBackend*>(&system->backend());
  ASSERT_NE(backend, nullptr);
  ASSERT_EQ(backend->records().size(), 1u);
  EXPECT_EQ(backend->records()[0].clip, "Jump");
}

}  // namespace
}  // namespace sky
