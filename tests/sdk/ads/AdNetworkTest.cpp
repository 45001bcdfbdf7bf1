/*
 * Runs the simulated ad network inside a scene and checks what interstitial, rewarded and banner
 * ads report back. A load is answered through its callback only after enough frames have passed,
 * so tests request, step the scene, then look at the result. Shown ads appear as root objects of
 * the scene, which the tests find and count by name. The reachability service and the network's
 * settings decide whether a load gives an ad or an error code.
 */
#include <gtest/gtest.h>

#include "engine/core/Scene.h"
#include "engine/ui/Widgets.h"
#include "sdk/ads/AdNetwork.h"
#include "sdk/ads/BannerView.h"
#include "sdk/ads/InterstitialAd.h"
#include "sdk/ads/NetworkReachability.h"
#include "sdk/ads/RewardedAd.h"

namespace sky::sdk {
namespace {

// Seconds per step, so the 0.3 s load delay set in the fixture is over after three frames.
constexpr float kFrame = 0.1f;

class AdNetworkTest : public ::testing::Test {
 protected:
  AdNetworkTest() {
    scene_.SetService<NetworkReachability>(&reachability_);
    network_.loadDelaySeconds = 0.3f;
    network_.closeDelaySeconds = 0.0f;  // the count-down has its own test (AdOverlayTest)
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) scene_.Step(kFrame);
  }
  std::unique_ptr<InterstitialAd> LoadInterstitial() {
    std::unique_ptr<InterstitialAd> got;
    // The callback writes to a local by reference, so the answer has to arrive during the three
    // frames below, before this function returns. A failed load gives null.
    InterstitialAd::Load(network_, "unit", AdRequest{},
                         [&](std::unique_ptr<InterstitialAd> ad, std::optional<LoadAdError>) { got = std::move(ad); });
    Frames(3);
    return got;
  }
  int Panels(const std::string& name) {
    int n = 0;
    // An object already marked for destruction may still be among the roots, so it is not counted.
    for (SceneObject* o : scene_.roots()) n += o->name() == name && !o->isDestroying();
    return n;
  }

  NetworkReachability reachability_;
  Scene scene_;
  // Obtained from scene_, so it must be declared after it. The reachability service comes first
  // because the scene is given a pointer to it.
  AdNetwork& network_ = AdNetwork::Of(scene_);
};

TEST_F(AdNetworkTest, ALoadIsAnsweredOnceAfterItsDelayWithTheConfiguredOutcome) {
  struct Case {
    const char* what;
    std::string unit;
    bool offline, failLoads;
    int expectedCode;  ///< -1 = an ad
  };
  const Case cases[] = {
      {"fills", "unit", false, false, -1},
      {"empty unit", "", false, false, kAdErrorInvalidRequest},
      {"no network", "unit", true, false, kAdErrorNetwork},
      {"no fill", "unit", false, true, kAdErrorNoFill},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both settings are written for every case, so nothing carries over from the row before.
    reachability_.Set(c.offline ? NetworkReachability::Status::NotReachable
                                : NetworkReachability::Status::ReachableViaLocalAreaNetwork);
    network_.failLoads = c.failLoads;
    int answers = 0, code = -1;
    bool gotAd = false;
    RewardedAd::Load(network_, c.unit, AdRequest{}.AddKeyword("k"),
                     [&](std::unique_ptr<RewardedAd> ad, std::optional<LoadAdError> error) {
                       ++answers;
                       gotAd = ad != nullptr;
                       // With an ad there is no error and code stays -1, which is the value the
                       // table uses for success.
                       if (error) code = error->code;
                     });
    Frames(2);
    EXPECT_EQ(answers, 0) << "0.2 s is before the delay";
    Frames(1);
    EXPECT_EQ(answers, 1);
    // Further frames would reveal a callback that is called twice.
    Frames(5);
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(gotAd, c.expectedCode < 0);
    EXPECT_EQ(code, c.expectedCode);
  }
}

TEST_F(AdNetworkTest, AFullScreenAdOpensOnceRaisesItsEventsInOrderAndClosesWithItsControl) {
  auto ad = LoadInterstitial();
  ASSERT_NE(ad, nullptr);
  std::vector<std::string> events;
  ad->OnAdFullScreenContentOpened.Subscribe([&] { events.push_back("opened"); });
  ad->OnAdImpressionRecorded.Subscribe([&] { events.push_back("impression"); });
  // Records only whether the value is positive, so the expected text "paid 1" does not depend on
  // the amount.
  ad->OnAdPaid.Subscribe([&](AdValue v) { events.push_back("paid " + std::to_string(v.valueMicros > 0)); });
  ad->OnAdFullScreenContentClosed.Subscribe([&] { events.push_back("closed"); });
  ad->OnAdFullScreenContentFailed.Subscribe([&](AdError e) { events.push_back("failed " + std::to_string(e.code)); });

  ASSERT_TRUE(ad->CanShowAd());
  ad->Show();
  EXPECT_FALSE(ad->CanShowAd());
  EXPECT_EQ(Panels("InterstitialAd"), 1);
  // The second call opens no second panel but raises the failed event with kAdErrorNotReady, which
  // is why that entry stands before "closed".
  ad->Show();  // not again
  ad->Close();
  Frames(1);
  EXPECT_EQ(Panels("InterstitialAd"), 0);
  EXPECT_EQ(events, (std::vector<std::string>{"opened", "impression", "paid 1",
                                              "failed " + std::to_string(kAdErrorNotReady), "closed"}));
}

TEST_F(AdNetworkTest, ADestroyedAdsPanelStaysUntilClosedAndRaisesNothingMore) {
  auto ad = LoadInterstitial();
  ASSERT_NE(ad, nullptr);
  bool closed = false;
  ad->OnAdFullScreenContentClosed.Subscribe([&] { closed = true; });
  ad->Show();
  ad->Destroy();
  ad.reset();
  Frames(1);
  ASSERT_EQ(Panels("InterstitialAd"), 1);
  // The ad object is gone, so the panel can only be closed through its own button.
  for (SceneObject* o : scene_.roots())
    if (o->name() == "InterstitialAd") o->GetComponentInChildren<Button>()->Click();
  Frames(1);
  EXPECT_EQ(Panels("InterstitialAd"), 0);
  EXPECT_FALSE(closed);
}

TEST_F(AdNetworkTest, ABannerDestroyedBeforeItsAnswerNeverAppearsAndAFailedOneSaysSo) {
  BannerView early(network_, "banner", AdSize::Banner(), AdPosition::Top);
  bool loaded = false;
  early.OnBannerAdLoaded.Subscribe([&] { loaded = true; });
  early.LoadAd(AdRequest{});
  // Destroyed before any frame has run. The five frames pass the delay, and the request must not
  // stay pending either.
  early.Destroy();
  Frames(5);
  EXPECT_FALSE(loaded);
  EXPECT_EQ(network_.pendingLoadCount(), 0u);
  EXPECT_EQ(Panels("BannerAd"), 0);

  network_.failLoads = true;
  BannerView failing(network_, "banner", AdSize::Banner(), AdPosition::Bottom);
  int failures = 0;
  // Counts only errors with the no-fill code, so a failure for another reason would leave the
  // count at 0.
  failing.OnBannerAdLoadFailed.Subscribe([&](LoadAdError e) { failures += e.code == kAdErrorNoFill; });
  failing.LoadAd(AdRequest{});
  Frames(3);
  EXPECT_EQ(failures, 1);
  EXPECT_FALSE(failing.loaded());
}

}  // namespace
}  // namespace sky::sdk
