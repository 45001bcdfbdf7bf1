/*
 * Drives the Ads component against the in-process ad network in a stepped scene, and checks which
 * requests it makes, which ads it holds and which panels are on screen. The fixture turns "ads"
 * trace events into "op format" strings, so tests can compare the exact order of calls after
 * clearing what the set-up produced. Loads are answered only as frames pass, so a test has to step
 * the scene between a request and a look at the held ad.
 */
#include "game/services/Ads.h"

#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/scene/SceneLoader.h"
#include "engine/scene/Trace.h"
#include "engine/ui/Widgets.h"
#include "game/services/RegisterServices.h"
#include "sdk/ads/NetworkReachability.h"

namespace game {
namespace {

using sky::sdk::NetworkReachability;

constexpr float kFrame = 1.0f / 60;
/// Frames until a load made now is answered: the network's default 0.5 s at 60 frames/s.
constexpr int kLoadFrames = 30;

class AdsTest : public ::testing::Test {
 protected:
  AdsTest() {
    sky::Log::SetStderr(false);
    RegisterServicesTypes();
    scene_.SetService<NetworkReachability>(&reachability_);
    // These cases are about the game's calls; the close control's count-down has its own test.
    Network().closeDelaySeconds = 0.0f;
    // The sink is global and captures this fixture, so the destructor has to take it out again.
    sky::Trace::SetSink([this](const std::string& kind, const nlohmann::json& f) {
      if (kind == "ads") trace_.push_back(f["op"].get<std::string>() + " " + f["format"].get<std::string>());
    });
    // The settings name no rewarded unit on purpose; the first test checks the fallback for it.
    const sky::LoadResult r = sky::SceneLoader::LoadText(scene_, R"({
      "settings": {"ads": {"interId": "unit-inter", "bannerId": "unit-banner"}},
      "objects": [{"id": "ads", "components": [{"type": "Ads", "appId": "app-1"}]}]})", "ads.json");
    // A constructor cannot use the ASSERT macros, because they return from the function, hence
    // EXPECT.
    EXPECT_TRUE(r.ok) << r.error;
    ads_ = scene_.FindById("ads")->GetComponent<Ads>();
  }
  ~AdsTest() override {
    // Must come before the members go: trace_ is destroyed ahead of scene_, and an event traced
    // during scene teardown would be pushed into a dead vector.
    sky::Trace::SetSink(nullptr);
    sky::Log::SetStderr(true);
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) scene_.Step(kFrame);
  }
  /// Start, then the first interstitial arrives.
  void StartWithInterstitial() {
    // The first frame runs the start, which makes the request; the 30 after it bring the answer.
    Frames(1 + kLoadFrames);
    ASSERT_TRUE(ads_->IsInterstitialReady());
    // Drops the start's "load interstitial", so tests see only the calls they cause.
    trace_.clear();
  }
  std::vector<sky::SceneObject*> Panels(const std::string& name) {
    std::vector<sky::SceneObject*> out;
    // An object already marked for destruction may still be listed among the roots, so it is not
    // counted.
    for (sky::SceneObject* o : scene_.roots())
      if (o->name() == name && !o->isDestroying()) out.push_back(o);
    return out;
  }
  sky::sdk::AdNetwork& Network() { return sky::sdk::AdNetwork::Of(scene_); }

  // Declared before scene_ so that it outlives the scene, which keeps a pointer to it.
  NetworkReachability reachability_;
  sky::Scene scene_;
  sky::MemoryLog log_;
  Ads* ads_ = nullptr;
  std::vector<std::string> trace_;
};

TEST_F(AdsTest, IdentifiersComeFromTheSceneAndItsSettingsAndTheStartLoadsAnInterstitial) {
  EXPECT_EQ(ads_->appId, "app-1");
  EXPECT_EQ(ads_->interId, "unit-inter");
  EXPECT_EQ(ads_->bannerId, "unit-banner");
  EXPECT_FALSE(ads_->rewardedId.empty()) << "a unit the settings leave out falls back to the test unit";
  Frames(1);
  EXPECT_TRUE(Network().raiseAdEventsOnMainThread());
  EXPECT_EQ(trace_, std::vector<std::string>{"load interstitial"});
  EXPECT_FALSE(ads_->IsInterstitialReady());
  // Pins the boundary: the request went out in frame 1, so 29 more frames are too few and the 30th
  // delivers the ad.
  Frames(kLoadFrames - 1);
  EXPECT_FALSE(ads_->IsInterstitialReady());
  Frames(1);
  EXPECT_TRUE(ads_->IsInterstitialReady());
  EXPECT_TRUE(Network().initialized());
}

TEST_F(AdsTest, ShowingAnInterstitialOpensItsPanelThenReplacesTheAdWithAFreshRequest) {
  StartWithInterstitial();
  ads_->ShowInterstitialAd();
  // All three happen inside the one call, with no frame stepped in between.
  EXPECT_EQ(trace_, (std::vector<std::string>{"show interstitial", "destroy interstitial", "load interstitial"}));
  EXPECT_EQ(ads_->interstitialAd, nullptr) << "the shown ad is destroyed and forgotten";

  // The panel is the platform's window: it stays until the player closes it.
  Frames(1);
  auto panels = Panels("InterstitialAd");
  ASSERT_EQ(panels.size(), 1u);
  sky::Button* close = panels[0]->GetComponentInChildren<sky::Button>();
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->object().name(), "Close");
  // Works at once only because the fixture set the close delay to zero.
  EXPECT_TRUE(close->Click());
  // The panel is gone from the roots once a frame has run after the click.
  Frames(1);
  EXPECT_TRUE(Panels("InterstitialAd").empty());

  // The replacement was requested during the show, so by now 32 frames have passed, more than the
  // 30 it needs.
  Frames(kLoadFrames);
  EXPECT_TRUE(ads_->IsInterstitialReady()) << "the next interstitial has arrived";
}

TEST_F(AdsTest, AnInterstitialRequestWithoutNetworkNeitherShowsNorLoads) {
  StartWithInterstitial();
  reachability_.Set(NetworkReachability::Status::NotReachable);
  EXPECT_FALSE(ads_->IsInternetAvailable());
  ads_->ShowInterstitialAd();
  // Long enough for a load made by mistake to be answered, so the checks below would notice it.
  Frames(kLoadFrames + 1);
  EXPECT_TRUE(trace_.empty());
  EXPECT_TRUE(Panels("InterstitialAd").empty());
  EXPECT_TRUE(ads_->IsInterstitialReady()) << "the held ad is kept for later";

  reachability_.Set(NetworkReachability::Status::ReachableViaCarrierDataNetwork);
  EXPECT_TRUE(ads_->IsInternetAvailable()) << "mobile data counts as reachable";
}

TEST_F(AdsTest, AnInterstitialRequestWithNoAdLoadedShowsNothingAndStartsANewLoad) {
  // Set before the first frame, so the load made at the start already fails.
  Network().failLoads = true;
  Frames(1 + kLoadFrames);
  ASSERT_FALSE(ads_->IsInterstitialReady());
  trace_.clear();
  ads_->ShowInterstitialAd();
  // No "show" and no "destroy" appear, because nothing was held.
  EXPECT_EQ(trace_, std::vector<std::string>{"load interstitial"});
  Frames(kLoadFrames);
  EXPECT_TRUE(Panels("InterstitialAd").empty());
  EXPECT_EQ(ads_->interstitialAd, nullptr) << "a failed load leaves the format empty";
  EXPECT_EQ(log_.lines().size(), 0u) << "silently";
}

TEST_F(AdsTest, EachFormatDestroysItsHeldObjectBeforeItAsksForANewOne) {
  struct Case {
    const char* format;
    std::function<void(Ads&)> load;
    // Returns an untyped pointer so that one loop can handle three unrelated ad types.
    std::function<const void*(Ads&)> held;
  };
  const Case cases[] = {
      {"interstitial", [](Ads& a) { a.LoadInterstitialAd(); },
       [](Ads& a) -> const void* { return a.interstitialAd.get(); }},
      {"banner", [](Ads& a) { a.LoadBannerAd(); }, [](Ads& a) -> const void* { return a.bannerView.get(); }},
      {"rewarded", [](Ads& a) { a.LoadRewardedAd(); }, [](Ads& a) -> const void* { return a.rewardedAd.get(); }},
  };
  StartWithInterstitial();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    // The first round only makes sure that something is held; the trace is cleared after it, and
    // the second round is the one checked.
    c.load(*ads_);
    Frames(kLoadFrames);
    const void* first = c.held(*ads_);
    ASSERT_NE(first, nullptr);
    trace_.clear();
    c.load(*ads_);
    Frames(kLoadFrames);
    const std::string f = c.format;
    EXPECT_EQ(trace_[0], "destroy " + f);
    EXPECT_EQ(trace_[1], "load " + f);
    // Compares with null rather than with the first pointer, as a new object may be given the
    // freed address.
    EXPECT_NE(c.held(*ads_), nullptr);
  }
  // Two banner loads leave exactly one banner on screen, 320x50 at the top.
  const auto banners = Panels("BannerAd");
  ASSERT_EQ(banners.size(), 1u);
  const auto* rect = banners[0]->GetComponentInChildren<sky::RectTransform>();
  EXPECT_EQ(rect->sizeDelta, sky::vec2(320.0f, 50.0f));
  // Anchor and pivot at x 0.5, y 1 pin the middle of the banner's top edge to the middle of the
  // screen's top edge.
  EXPECT_EQ(rect->anchorMin, sky::vec2(0.5f, 1.0f));
  EXPECT_EQ(rect->pivot, sky::vec2(0.5f, 1.0f));
}

TEST_F(AdsTest, DestroyBannerAdRemovesTheBannerAndDoesNothingWithoutOne) {
  Frames(1);
  trace_.clear();
  ads_->DestroyBannerAd();
  EXPECT_TRUE(trace_.empty());
  ads_->LoadBannerAd();
  Frames(kLoadFrames);
  ASSERT_EQ(Panels("BannerAd").size(), 1u);
  ads_->DestroyBannerAd();
  // The held object is dropped at once, while the panel is checked only after a frame.
  EXPECT_EQ(ads_->bannerView, nullptr);
  Frames(1);
  EXPECT_TRUE(Panels("BannerAd").empty());
}

TEST_F(AdsTest, ARewardedAdShowsOnlyOnceLoadedAndStaysHeldAfterItsShow) {
  Frames(1);
  ads_->ShowRewardedAd();
  Frames(1);
  EXPECT_TRUE(Panels("RewardedAd").empty());

  ads_->LoadRewardedAd();
  Frames(kLoadFrames);
  // Kept to prove below that the show leaves the very same object in place, unlike an
  // interstitial, which is replaced.
  sky::sdk::RewardedAd* held = ads_->rewardedAd.get();
  ASSERT_NE(held, nullptr);
  trace_.clear();
  ads_->ShowRewardedAd();
  EXPECT_EQ(trace_, std::vector<std::string>{"show rewarded"}) << "no new load after a rewarded show";
  ASSERT_EQ(Panels("RewardedAd").size(), 1u);
  held->Close();  // the reward is earned; the game grants nothing
  Frames(1);
  EXPECT_TRUE(Panels("RewardedAd").empty());
  EXPECT_EQ(ads_->rewardedAd.get(), held);
  // A held ad is therefore not proof that one can be shown; CanShowAd has to be asked as well.
  EXPECT_FALSE(held->CanShowAd()) << "shown once";
}

}  // namespace
}  // namespace game
