/*
 * Pins down the backend that plays nothing but keeps the books: channels with a clip, volume, mute
 * and loop, a clock moved only by Advance, and a record of each Play and Stop call. Most tests use
 * one prepared channel with a 1 s clip, start it, advance in quarter seconds and compare IsPlaying
 * after each step. The last test covers the clip library, whose clips are shared with whoever
 * looked them up.
 */
#include "engine/audio/NullAudioBackend.h"

#include <gtest/gtest.h>

#include "engine/audio/AudioClipLibrary.h"

namespace sky {
namespace {

class NullAudioBackendTest : public ::testing::Test {
 protected:
  // The channel starts with the 1 s clip set and nothing playing, so a test needs only Play to
  // begin.
  NullAudioBackendTest() {
    jump_ = clips_.Add("Jump", 1.0f);
    music_ = clips_.Add("BackgroundMusic", 2.0f);
    channel_ = audio_.CreateChannel();
    audio_.SetClip(channel_, jump_);
  }

  // Advances in quarter seconds (exact in binary) and reports IsPlaying after each step.
  std::vector<bool> PlayingOver(int quarters) {
    // Each entry is read after its step: the first one tells the state 0.25 s after the call, not
    // at the call.
    std::vector<bool> out;
    for (int i = 0; i < quarters; ++i) {
      audio_.Advance(0.25);
      out.push_back(audio_.IsPlaying(channel_));
    }
    return out;
  }

  AudioClipLibrary clips_;
  AudioClipPtr jump_, music_;
  NullAudioBackend audio_;
  AudioChannelId channel_ = kNoAudioChannel;
};

TEST_F(NullAudioBackendTest, AClipPlaysForItsDurationThenStopsByItself) {
  EXPECT_FALSE(audio_.IsPlaying(channel_));
  audio_.Play(channel_);
  EXPECT_TRUE(audio_.IsPlaying(channel_));
  // 1 s clip: playing at 0.25, 0.5, 0.75; over at exactly 1.0.
  EXPECT_EQ(PlayingOver(5), (std::vector<bool>{true, true, true, false, false}));
  audio_.SetLoop(channel_, true);  // an ended clip is not revived by looping
  EXPECT_FALSE(audio_.IsPlaying(channel_));
}

TEST_F(NullAudioBackendTest, PlayRestartsFromTheBeginning) {
  audio_.Play(channel_);
  // Stops short of the 1 s end, so the second Play meets a clip that is still running.
  audio_.Advance(0.75);
  audio_.Play(channel_);
  EXPECT_DOUBLE_EQ(audio_.PlaybackPosition(channel_), 0.0);
  // Ends 1 s after the second Play, at 1.75.
  EXPECT_EQ(PlayingOver(4), (std::vector<bool>{true, true, true, false}));
}

TEST_F(NullAudioBackendTest, LoopingGoesOnAndLeavingTheLoopFinishesThePassUnderWay) {
  audio_.SetLoop(channel_, true);
  audio_.Play(channel_);
  // Two whole passes of the 1 s clip and half of a third, hence position 0.5.
  audio_.Advance(2.5);
  EXPECT_TRUE(audio_.IsPlaying(channel_));
  EXPECT_DOUBLE_EQ(audio_.PlaybackPosition(channel_), 0.5);
  audio_.SetLoop(channel_, false);  // at 0.5 s into the third pass: 0.5 s left
  EXPECT_EQ(PlayingOver(3), (std::vector<bool>{true, false, false}));
}

TEST_F(NullAudioBackendTest, StopEndsPlaybackAtOnce) {
  audio_.SetLoop(channel_, true);
  audio_.Play(channel_);
  audio_.Advance(0.25);
  audio_.Stop(channel_);
  EXPECT_FALSE(audio_.IsPlaying(channel_));
  // The loop flag is still set, and it must not bring a stopped channel back.
  EXPECT_EQ(PlayingOver(1), (std::vector<bool>{false}));
}

TEST_F(NullAudioBackendTest, RecordsEveryPlayAndStopWithNameAndClockAndTellsTheObserver) {
  std::vector<AudioEvent> observed;
  // The observer writes to a local vector by reference while audio_ belongs to the fixture and
  // lives longer, so no Play or Stop may follow once the test body has ended.
  audio_.SetObserver([&](const AudioEvent& e) { observed.push_back(e); });
  const AudioChannelId other = audio_.CreateChannel();
  audio_.SetClip(other, music_);
  const AudioChannelId empty = audio_.CreateChannel();

  audio_.Play(other);
  audio_.Advance(0.5);
  audio_.Play(channel_);
  audio_.Stop(channel_);
  audio_.Advance(0.25);
  audio_.Stop(channel_);  // stopping a silent channel is still a call the game made
  audio_.Play(empty);     // no clip: recorded, but nothing plays
  EXPECT_FALSE(audio_.IsPlaying(empty));

  // The clock stands at 0, then 0.5 for the next two calls, then 0.75 for the last two. A Stop
  // still names the clip set on the channel, and a channel without a clip gives an empty name.
  const std::vector<AudioEvent> expected = {{AudioOp::Play, "BackgroundMusic", other, 0.0},
                                            {AudioOp::Play, "Jump", channel_, 0.5},
                                            {AudioOp::Stop, "Jump", channel_, 0.5},
                                            {AudioOp::Stop, "Jump", channel_, 0.75},
                                            {AudioOp::Play, "", empty, 0.75}};
  EXPECT_EQ(audio_.records(), expected);
  // The observer gets the same events in the same order as the records.
  EXPECT_EQ(observed, expected);
  EXPECT_STREQ(ToString(AudioOp::Play), "play");
  EXPECT_STREQ(ToString(AudioOp::Stop), "stop");
}

TEST_F(NullAudioBackendTest, ChannelSettingsAreKeptClampedAndIndependent) {
  const AudioChannelId other = audio_.CreateChannel();
  // Volumes are held within 0 to 1 separately for each channel.
  audio_.SetVolume(channel_, 1.5f);
  audio_.SetVolume(other, -0.5f);
  audio_.SetMute(channel_, true);
  EXPECT_EQ(audio_.channel(channel_)->volume, 1.0f);
  EXPECT_EQ(audio_.channel(other)->volume, 0.0f);
  EXPECT_TRUE(audio_.channel(channel_)->mute);
  EXPECT_FALSE(audio_.channel(other)->mute);

  audio_.Play(channel_);  // muted channels still run their clock
  audio_.Advance(0.5);
  EXPECT_TRUE(audio_.IsPlaying(channel_));
  audio_.SetClip(channel_, music_);  // changing the clip stops the old one
  EXPECT_FALSE(audio_.IsPlaying(channel_));

  audio_.DestroyChannel(other);
  EXPECT_EQ(audio_.channel(other), nullptr);
  audio_.Play(other);  // a destroyed id is ignored
  EXPECT_FALSE(audio_.IsPlaying(other));
  // Only the Play on channel_ counts. The stop caused by changing the clip is not recorded, and
  // neither is a Play on a destroyed id.
  EXPECT_EQ(audio_.records().size(), 1u);
}

TEST_F(NullAudioBackendTest, AClipWithoutLengthNeverSounds) {
  // With no length there is no moment at which the clip is under way, and looping must not turn
  // that into endless play.
  audio_.SetClip(channel_, clips_.Add("Click", 0.0f));
  audio_.SetLoop(channel_, true);
  audio_.Play(channel_);
  EXPECT_FALSE(audio_.IsPlaying(channel_));
}

TEST(AudioClipLibraryTest, FindsClipsByExactNameAndReplacesByName) {
  AudioClipLibrary clips;
  clips.Add("Jump", 0.5f);
  // Held across the replacement below, to show that replacing a name does not touch the clip that
  // others still use.
  const auto old = clips.Find("Jump");
  // 4000 samples at 8000 per second last 0.5 s, the same as the old clip, so only the pointer and
  // the sample count tell the two apart.
  clips.Add(AudioClip::FromSamples("Jump", 8000, std::vector<float>(4000, 0.25f)));
  EXPECT_EQ(clips.Find("jump"), nullptr);
  ASSERT_NE(clips.Find("Jump"), nullptr);
  EXPECT_NE(clips.Find("Jump"), old);
  EXPECT_EQ(old->duration, 0.5f);  // a holder of the old clip keeps it
  EXPECT_EQ(clips.Find("Jump")->duration, 0.5f);
  EXPECT_EQ(clips.Find("Jump")->samples.size(), 4000u);
  clips.Add("DeathSoundEffect", 1.0f);
  // Names come out sorted rather than in the order added, and the replaced name appears once.
  EXPECT_EQ(clips.names(), (std::vector<std::string>{"DeathSoundEffect", "Jump"}));
}

}  // namespace
}  // namespace sky
