/*
 * Checks the AudioManager component, which turns a table of named sounds into audio channels on
 * its own object and plays, stops, mutes and sets their volume by name. The fixture installs a
 * recording null backend and a clip library, collects "sound" trace events, and leaves it to each
 * test to load a scene. Muting has two levels, a flag on each channel and one on the manager, and
 * several tests rest on how they combine. Callers reach the manager through the static instance,
 * which stays with the first manager across a scene load.
 */
#include "game/services/AudioManager.h"

#include <gtest/gtest.h>

#include "engine/audio/AudioSystem.h"
#include "engine/audio/NullAudioBackend.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/scene/ObjectPath.h"
#include "engine/ui/Widgets.h"
#include "engine/scene/SceneLoader.h"
#include "engine/scene/Trace.h"
#include "game/services/RegisterServices.h"

namespace game {
namespace {

// Jump leaves out volume and loop, so it shows the defaults: volume 1 and no loop. Tests also rely
// on the order of the table, for example sounds[1] being DeathSoundEffect.
constexpr const char* kManagerScene = R"({
  "objects": [
    {"id": "audio", "name": "AudioManager", "components": [{"type": "AudioManager", "sounds": [
      {"name": "BackgroundMusic", "clip": "BackgroundMusic", "volume": 0.5, "loop": true},
      {"name": "DeathSoundEffect", "clip": "DeathSoundEffect", "volume": 0.8},
      {"name": "Jump", "clip": "Jump"}]}]}
  ]})";

class AudioManagerTest : public ::testing::Test {
 protected:
  AudioManagerTest() {
    sky::Log::SetStderr(false);
    RegisterServicesTypes();
    // These names have to match the "clip" fields in the scene texts.
    clips_.Add("BackgroundMusic", 30.0f);
    clips_.Add("DeathSoundEffect", 1.0f);
    clips_.Add("Jump", 0.5f);
    // Has to precede Load, because the manager creates its channels while the scene is being
    // loaded.
    sky::AudioSystem::Install(scene_, audio_, clips_);
    sky::Trace::SetSink([this](const std::string& kind, const nlohmann::json& f) {
      if (kind == "sound") sounds_.push_back(f);
    });
  }
  ~AudioManagerTest() override {
    // The sink writes to sounds_, which is destroyed before scene_, so it is removed while all
    // members are still alive.
    sky::Trace::SetSink(nullptr);
    sky::Log::SetStderr(true);
  }

  // A failed ASSERT here leaves only this helper; the calling test carries on.
  void Load(const std::string& text) {
    const sky::LoadResult r = sky::SceneLoader::LoadText(scene_, text, "test.json");
    ASSERT_TRUE(r.ok) << r.error;
  }
  AudioManager& Manager() { return *scene_.FindById("audio")->GetComponent<AudioManager>(); }
  // For names in the table only: the result of Find is dereferenced unchecked.
  sky::AudioSource& Channel(const std::string& name) { return *Manager().Find(name)->source; }

  // The backend and the clips come before scene_ so that they outlive the scene they are installed
  // in.
  sky::NullAudioBackend audio_;
  sky::AudioClipLibrary clips_;
  sky::Scene scene_;
  sky::MemoryLog log_;
  std::vector<nlohmann::json> sounds_;
};

TEST_F(AudioManagerTest, WakingGivesEverySoundItsOwnChannelOnTheManagersObjectAndPlaysNothing) {
  Load(kManagerScene);
  AudioManager& m = Manager();
  // No frame has been stepped yet, so the instance is already set by the load itself.
  EXPECT_EQ(AudioManager::instance.get(), &m);
  const auto sources = m.object().GetComponents<sky::AudioSource>();
  ASSERT_EQ(sources.size(), 3u);
  // Channels follow the table: entry i owns the i-th source on the object.
  for (size_t i = 0; i < sources.size(); ++i) EXPECT_EQ(m.sounds[i].source.get(), sources[i]);
  EXPECT_EQ(sources[0]->clip().name, "BackgroundMusic");
  EXPECT_FLOAT_EQ(sources[0]->volume(), 0.5f);
  EXPECT_TRUE(sources[0]->loop());
  EXPECT_FLOAT_EQ(sources[1]->volume(), 0.8f);
  EXPECT_FALSE(sources[2]->loop());
  // One frame gives the manager the chance to start something by itself; even the looping music
  // must stay silent until Play is called.
  scene_.Step(1.0f / 60);
  EXPECT_TRUE(audio_.records().empty());
}

TEST_F(AudioManagerTest, PlayStartsFromTheBeginningAndStopStops) {
  Load(kManagerScene);
  scene_.Step(1.0f / 60);
  Manager().Play("Jump");
  EXPECT_TRUE(Channel("Jump").isPlaying());
  Manager().Stop("Jump");
  EXPECT_FALSE(Channel("Jump").isPlaying());
  ASSERT_EQ(sounds_.size(), 2u);
  EXPECT_EQ(sounds_[0], (nlohmann::json{{"op", "play"}, {"name", "Jump"}}));
  EXPECT_EQ(sounds_[1], (nlohmann::json{{"op", "stop"}, {"name", "Jump"}}));
}

TEST_F(AudioManagerTest, EveryNamedOperationWarnsOnceForAnUnknownNameAndChangesNoChannel) {
  Load(kManagerScene);
  const std::vector<std::pair<const char*, std::function<void(AudioManager&)>>> calls = {
      {"Play", [](AudioManager& m) { m.Play("jump"); }},  // names are case-sensitive
      {"Stop", [](AudioManager& m) { m.Stop("jump"); }},
      {"SetVolume", [](AudioManager& m) { m.SetVolume("jump", 0.1f); }},
      {"ToggleMute", [](AudioManager& m) { m.ToggleMute("jump"); }},
  };
  for (const auto& [what, call] : calls) {
    SCOPED_TRACE(what);
    // Clears the previous call's warning, so each operation is held to exactly one line.
    log_.Clear();
    call(Manager());
    ASSERT_EQ(log_.lines().size(), 1u);
    EXPECT_EQ(log_.lines()[0].level, sky::LogLevel::Warning);
    EXPECT_EQ(log_.lines()[0].text, "Sound: jump not found!");
  }
  // Checked after all four calls: a lookup that ignored case would have changed Jump's volume or
  // mute here.
  EXPECT_TRUE(audio_.records().empty());
  EXPECT_FLOAT_EQ(Channel("Jump").volume(), 1.0f);
  EXPECT_FALSE(Channel("Jump").mute());
}

TEST_F(AudioManagerTest, AMuteToggleLastsUntilTheNextPlayAndTheGlobalFlagWinsAtEveryPlay) {
  Load(kManagerScene);
  AudioManager& m = Manager();

  // Flips the channel's own flag only; the manager's flag stays false, which is why the next Play
  // undoes it.
  m.ToggleMute("Jump");
  EXPECT_TRUE(Channel("Jump").mute());
  EXPECT_FALSE(m._isMuted);
  m.Play("Jump");
  EXPECT_FALSE(Channel("Jump").mute()) << "Play sets the channel's mute to the global flag";

  m.MuteAll();
  // The music was never played, so MuteAll reaches idle channels as well as playing ones.
  EXPECT_TRUE(Channel("BackgroundMusic").mute());
  m.Play("DeathSoundEffect");
  EXPECT_TRUE(Channel("DeathSoundEffect").isPlaying());
  EXPECT_TRUE(Channel("DeathSoundEffect").mute()) << "a sound played while all are muted starts muted";
  // Under the global mute a toggle makes this one channel audible, but only until its next Play
  // copies the global flag back.
  m.ToggleMute("DeathSoundEffect");
  EXPECT_FALSE(Channel("DeathSoundEffect").mute());
  m.Play("DeathSoundEffect");
  EXPECT_TRUE(Channel("DeathSoundEffect").mute());

  m.UnmuteAll();
  EXPECT_FALSE(m._isMuted);
  EXPECT_TRUE(Channel("DeathSoundEffect").isPlaying());
  EXPECT_FALSE(Channel("DeathSoundEffect").mute()) << "UnmuteAll makes a playing sound audible";
}

TEST_F(AudioManagerTest, SetVolumeChangesThatChannelOnlyAndNotTheRecord) {
  Load(kManagerScene);
  Manager().SetVolume("DeathSoundEffect", 0.25f);
  EXPECT_FLOAT_EQ(Channel("DeathSoundEffect").volume(), 0.25f);
  // The table keeps the 0.8 from the scene while the channel plays at 0.25, so the two may differ
  // after SetVolume.
  EXPECT_FLOAT_EQ(Manager().sounds[1].volume, 0.8f);
  EXPECT_FLOAT_EQ(Channel("Jump").volume(), 1.0f);
  EXPECT_FLOAT_EQ(Channel("BackgroundMusic").volume(), 0.5f);
}

TEST_F(AudioManagerTest, SetVolumeIsABindingWithTwoArgumentsForControlsAndScripts) {
  // The fixture registers only the service types, and this scene also needs RectTransform and
  // Button.
  sky::RegisterUiTypes();
  Load(R"J({"objects": [
    {"id": "audio", "name": "AudioManager", "components": [{"type": "AudioManager", "sounds": [{"name": "Jump", "clip": "Jump"}]}]},
    {"id": "quiet", "name": "Quiet", "components": [{"type": "RectTransform"}, {"type": "Button",
      "onClick": ["#audio/AudioManager.SetVolume(\"Jump\", 0.5)"]}]}]})J");
  // Runs the binding text from onClick, so the quoted name and the number are parsed just as in
  // the direct call below.
  ASSERT_TRUE(scene_.FindById("quiet")->GetComponent<sky::Button>()->Click());
  EXPECT_FLOAT_EQ(Channel("Jump").volume(), 0.5f);

  std::string error;
  ASSERT_TRUE(sky::CallOperation(scene_, "#audio/AudioManager.SetVolume(\"Jump\",0.25)", error)) << error;
  EXPECT_FLOAT_EQ(Channel("Jump").volume(), 0.25f);

  // Each argument is checked against its kind, and the count too.
  const std::pair<const char*, const char*> refused[] = {
      {"#audio/AudioManager.SetVolume(\"Jump\")", "takes a string and a float, found string \"Jump\""},
      {"#audio/AudioManager.SetVolume(0.5, \"Jump\")", "takes a string and a float, found 2 arguments (number 0.5, string \"Jump\")"},
      {"#audio/AudioManager.SetVolume(\"Jump\", 0.5, 1)", "found 3 arguments"},
      {"#audio/AudioManager.SetVolume(\"Jump\" 0.5)", "not JSON literals separated by commas"},
      {"#audio/AudioManager.Play(\"Jump\", 1)", "takes a string, found 2 arguments"},
  };
  for (const auto& [binding, fragment] : refused) {
    EXPECT_FALSE(sky::CallOperation(scene_, binding, error)) << binding;
    // Only a fragment is compared, which leaves the rest of the message free to change.
    EXPECT_NE(error.find(fragment), std::string::npos) << binding << ": " << error;
  }
  // Still 0.25: the call with a surplus third argument was refused whole, without applying its
  // valid "Jump", 0.5.
  EXPECT_FLOAT_EQ(Channel("Jump").volume(), 0.25f);
}

TEST_F(AudioManagerTest, ALaterManagerRemovesItselfAndTheFirstKeepsItsStateAcrossALoad) {
  Load(kManagerScene);
  AudioManager& first = Manager();
  // Volume and mute are moved off their defaults so that a rebuilt manager could not pass for the
  // first one.
  first.SetVolume("Jump", 0.3f);
  first.MuteAll();

  // A second manager arriving with the next scene.
  const sky::LoadResult r = sky::SceneLoader::LoadText(scene_, R"({"objects": [
      {"id": "audio2", "name": "AudioManager", "components": [{"type": "AudioManager", "sounds": [
        {"name": "Other", "clip": "Jump"}]}]}]})", "next.json", /*replace=*/true);
  ASSERT_TRUE(r.ok) << r.error;
  // Gives the second manager's object a frame in which to disappear before it is looked up.
  scene_.Step(1.0f / 60);

  EXPECT_EQ(scene_.FindById("audio2"), nullptr);
  ASSERT_NE(scene_.FindById("audio"), nullptr) << "the first manager survives the load";
  EXPECT_EQ(AudioManager::instance.get(), &first);
  AudioManager::instance->Play("Jump");
  // Play sets the channel's mute from the manager's flag, so this shows that MuteAll outlasted the
  // load, just as the 0.3 shows that the channel did.
  EXPECT_TRUE(Channel("Jump").mute());
  EXPECT_FLOAT_EQ(Channel("Jump").volume(), 0.3f);
  EXPECT_EQ(log_.Count(sky::LogLevel::Warning), 0);
  EXPECT_EQ(log_.Count(sky::LogLevel::Error), 0) << "a second manager goes silently";
}

TEST_F(AudioManagerTest, AnEmptyTableWarnsForEveryNameAndMuteAllOnlySetsTheFlag) {
  Load(R"({"objects": [{"id": "audio", "components": [{"type": "AudioManager"}]}]})");
  Manager().Play("Jump");
  Manager().MuteAll();
  EXPECT_TRUE(Manager()._isMuted);
  // The one warning comes from Play; MuteAll has no channels to touch and adds none.
  EXPECT_EQ(log_.Count(sky::LogLevel::Warning), 1);
  EXPECT_EQ(audio_.channelCount(), 0u);
}

TEST_F(AudioManagerTest, WithoutAManagerCallersGetOneErrorAndNothingElse) {
  // The instance is static, so this also needs the managers of earlier tests to have left it empty
  // when their scenes went.
  ASSERT_FALSE(AudioManager::instance);
  // An empty instance can still be called through: it logs an error instead of crashing.
  AudioManager::instance->Play("Jump");
  AudioManager::instance->Play("DeathSoundEffect");
  AudioManager::instance->MuteAll();
  // Three calls but two errors: the second Play repeats an operation already reported, and MuteAll
  // adds its own.
  EXPECT_EQ(log_.Count(sky::LogLevel::Error), 2) << "one per operation";
  EXPECT_TRUE(log_.Contains("AudioManager.instance"));
  EXPECT_TRUE(sounds_.empty());
}

}  // namespace
}  // namespace game
