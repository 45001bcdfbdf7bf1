// The OpenAL back end on OpenAL Soft's devices that need no sound hardware: the "null" output
// driver (chosen with ALSOFT_DRIVERS, as CI runs it) and the loopback device, which mixes into
// memory so that the test hears what would have sounded.
#include "engine/audio/OpenAlAudioBackend.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/RegisterAudio.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/scene/SceneLoader.h"

namespace sky {
namespace {

constexpr int kRate = 22050;

double Rms(const std::vector<float>& samples) {
  double sum = 0.0;
  for (float s : samples) sum += static_cast<double>(s) * s;
  return std::sqrt(sum / static_cast<double>(samples.size()));
}

class OpenAlAudioBackendTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Read by OpenAL Soft when it first looks for devices: never reach for real hardware.
    setenv("ALSOFT_DRIVERS", "null", 1);
  }
  OpenAlAudioBackendTest() {
    Log::SetStderr(false);
    RegisterAudioTypes();
  }
  ~OpenAlAudioBackendTest() override { Log::SetStderr(true); }

  /// A scene with one source per built-in clip on `backend`.
  void LoadOn(AudioBackend& backend) {
    AudioSystem::Install(scene_, backend, clips_);
    const LoadResult r = SceneLoader::LoadText(scene_, R"({"objects": [
      {"id": "jump", "components": [{"type": "AudioSource", "clip": "Jump"}]},
      {"id": "music", "components": [{"type": "AudioSource", "clip": "BackgroundMusic", "loop": true, "volume": 0.5}]}]})",
                                               "al.json");
    ASSERT_TRUE(r.ok) << r.error;
    scene_.Step(1.0f / 60);
  }
  AudioSource& Source(const char* id) { return *scene_.FindById(id)->GetComponent<AudioSource>(); }

  std::unique_ptr<OpenAlAudioBackend> backend_;  // outlives the scene's sources
  AudioClipLibrary clips_;
  Scene scene_;
};

TEST_F(OpenAlAudioBackendTest, TheNullDeviceOpensAndRecordsThatJumpPlayed) {
  backend_ = OpenAlAudioBackend::OpenDevice();
  OpenAlAudioBackend* backend = backend_.get();
  ASSERT_NE(backend, nullptr) << "OpenAL Soft's null output device did not open";
  std::vector<AudioEvent> events;
  backend->SetObserver([&](const AudioEvent& e) { events.push_back(e); });
  LoadOn(*backend);

  Source("jump").Play();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].op, AudioOp::Play);
  EXPECT_EQ(events[0].clip, "Jump");
  EXPECT_TRUE(Source("jump").isPlaying());  // the device's own source state
  Source("jump").Stop();
  EXPECT_FALSE(Source("jump").isPlaying());
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].op, AudioOp::Stop);
}

TEST_F(OpenAlAudioBackendTest, TheLoopbackDeviceSoundsWhatPlaysAtItsVolumeAndNothingWhenMuted) {
  backend_ = OpenAlAudioBackend::OpenLoopback(kRate);
  OpenAlAudioBackend* backend = backend_.get();
  ASSERT_NE(backend, nullptr) << "OpenAL Soft without ALC_SOFT_loopback";
  LoadOn(*backend);
  // Another device opened meanwhile takes OpenAL's current context; this one keeps working.
  std::unique_ptr<OpenAlAudioBackend> other = OpenAlAudioBackend::OpenDevice();
  ASSERT_NE(other, nullptr);
  other->CreateChannel();
  std::vector<float> out(kRate / 10);  // 0.1 s

  backend->RenderLoopback(out.data(), static_cast<int>(out.size()));
  EXPECT_EQ(Rms(out), 0.0) << "silence before anything plays";

  Source("jump").Play();
  backend->RenderLoopback(out.data(), static_cast<int>(out.size()));
  const double loud = Rms(out);
  EXPECT_GT(loud, 0.05);

  Source("jump").SetVolume(0.25f);
  Source("jump").Play();
  backend->RenderLoopback(out.data(), static_cast<int>(out.size()));
  EXPECT_LT(Rms(out), loud * 0.5);
  EXPECT_GT(Rms(out), 0.0);

  Source("jump").SetMute(true);
  Source("jump").Play();
  backend->RenderLoopback(out.data(), static_cast<int>(out.size()));
  EXPECT_EQ(Rms(out), 0.0);
  EXPECT_TRUE(Source("jump").isPlaying());  // a muted channel plays on silently

  // The jump ends by itself; the looping music goes on past its own length.
  Source("music").Play();
  std::vector<float> second(kRate);
  for (int i = 0; i < 21; ++i) backend->RenderLoopback(second.data(), kRate);
  EXPECT_FALSE(Source("jump").isPlaying());
  EXPECT_TRUE(Source("music").isPlaying());
  EXPECT_GT(Rms(second), 0.0);
}

TEST(OpenAudioBackendTest, ABackEndAlwaysComesBack) {
  setenv("ALSOFT_DRIVERS", "null", 1);
  std::unique_ptr<AudioBackend> backend = OpenAudioBackend();
  ASSERT_NE(backend, nullptr);
  const AudioChannelId channel = backend->CreateChannel();
  backend->Play(channel);  // no clip: nothing plays, nothing breaks
  EXPECT_FALSE(backend->IsPlaying(channel));
  backend->DestroyChannel(channel);
}

}  // namespace
}  // namespace sky
