// The ads on screen: a full-screen ad takes every pointer and can be closed only after its
// count-down; a banner takes the taps that land on it and leaves the rest to the game.
#include "sdk/ads/AdOverlay.h"

#include <gtest/gtest.h>

#include "engine/core/Scene.h"
#include "engine/platform/Platform.h"
#include "engine/ui/Pointer.h"
#include "engine/ui/Widgets.h"
#include "sdk/ads/AdNetwork.h"
#include "sdk/ads/BannerView.h"
#include "sdk/ads/InterstitialAd.h"
#include "sdk/ads/NetworkReachability.h"
#include "sdk/ads/RewardedAd.h"

namespace sky::sdk {
namespace {

constexpr float kFrame = 0.1f;

/// The game under the ads: a widget covering the screen that counts the presses it gets, as the
/// camera's touch field would, and an on-screen control canvas above it.
class PressCounter : public Component, public IPointerDownHandler {
 public:
  int presses = 0;
  void OnPointerDown(const PointerEventData&) override { ++presses; }
};

class AdOverlayTest : public ::testing::Test {
 protected:
  AdOverlayTest() {
    Screen::SetSize({1920, 1080});
    scene_.SetService<NetworkReachability>(&reachability_);
    network_.loadDelaySeconds = 0.1f;
    SceneObject* canvas = scene_.CreateObject("GameCanvas");
    canvas->AddComponent<Canvas>();
    game_ = Covering(*canvas);
    SceneObject* controls = scene_.CreateObject("Controls");
    controls->AddComponent<Canvas>()->sortOrder = 900;
    controls_ = Covering(*controls);
    controls_->object().GetComponent<RectTransform>()->anchorMax = {0.5f, 1.0f};  // the left half
  }
  PressCounter* Covering(SceneObject& canvas) {
    SceneObject* o = scene_.CreateObject("Area", &canvas.transform());
    auto* rect = o->AddComponent<RectTransform>();
    rect->anchorMin = {0, 0};
    rect->anchorMax = {1, 1};
    rect->sizeDelta = {0, 0};
    return o->AddComponent<PressCounter>();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) scene_.Step(kFrame);
  }
  /// A tap: down and up at one place, delivered as a platform does.
  void Tap(vec2 at, int id = 0) {
    UiPointerSystem::Of(scene_).Dispatch(id, PointerAction::Down, at);
    UiPointerSystem::Of(scene_).Dispatch(id, PointerAction::Up, at);
  }
  std::unique_ptr<InterstitialAd> ShowInterstitial() {
    std::unique_ptr<InterstitialAd> got;
    InterstitialAd::Load(network_, "unit", AdRequest{},
                         [&](std::unique_ptr<InterstitialAd> ad, std::optional<LoadAdError>) { got = std::move(ad); });
    Frames(2);
    EXPECT_NE(got, nullptr);
    if (got) got->Show();
    return got;
  }
  Text* CloseLabel(const FullScreenAd& ad) {
    return ad.panel()->GetComponentInChildren<Button>()->object().GetComponentInChildren<Text>();
  }

  NetworkReachability reachability_;
  Scene scene_;
  AdNetwork& network_ = AdNetwork::Of(scene_);
  PressCounter* game_ = nullptr;
  PressCounter* controls_ = nullptr;
};

TEST_F(AdOverlayTest, AFullScreenAdTakesEveryPointerAndClosesOnlyAfterItsCountDown) {
  network_.closeDelaySeconds = 3.0f;
  auto ad = ShowInterstitial();
  ASSERT_TRUE(ad && ad->showing());
  bool closed = false;
  ad->OnAdFullScreenContentClosed.Subscribe([&] { closed = true; });
  EXPECT_EQ(CloseLabel(*ad)->text, "3");

  // Anywhere on the screen, also over the game's controls: the ad gets it.
  for (vec2 at : {vec2(100, 100), vec2(960, 540), vec2(1900, 1060), vec2(300, 900)}) Tap(at);
  EXPECT_EQ(game_->presses, 0);
  EXPECT_EQ(controls_->presses, 0);

  // The close control waits on the real clock, also while game time is paused.
  scene_.time().timeScale = 0.0f;
  const vec2 closeAt{1920 - 3 * 28.0f, 1080 - 3 * 28.0f};  // the 40-point control, 8 points in, at 3 px a point
  Frames(11);
  EXPECT_EQ(CloseLabel(*ad)->text, "2");
  Tap(closeAt);
  ad->Close();
  EXPECT_TRUE(ad->showing()) << "not before the count-down ends";
  EXPECT_FALSE(closed);
  Frames(20);
  EXPECT_EQ(CloseLabel(*ad)->text, "X");
  Tap(closeAt);
  EXPECT_TRUE(closed);
  Frames(1);
  EXPECT_FALSE(ad->showing());

  // With the ad gone the game has its screen back.
  Tap({1500, 540});
  Tap({100, 100});
  EXPECT_EQ(game_->presses, 1);
  EXPECT_EQ(controls_->presses, 1);
}

TEST_F(AdOverlayTest, ATapOnTheBannerGoesToTheBannerAndTheRestToTheGame) {
  BannerView banner(network_, "banner", AdSize::Banner(), AdPosition::Top);
  int clicks = 0;
  banner.OnAdClicked.Subscribe([&] { ++clicks; });
  banner.LoadAd(AdRequest{});
  Frames(2);
  ASSERT_TRUE(banner.loaded());
  // 320 x 50 points at the top centre: 960 x 150 px on a 1920 px wide screen.
  Tap({960, 1000});
  Tap({500, 1060});  // over the on-screen controls too
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(game_->presses, 0);
  EXPECT_EQ(controls_->presses, 0);
  Tap({1460, 1000});  // beside the banner
  Tap({1200, 900});   // under it
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(game_->presses, 2);

  // A full-screen ad opened over the banner takes even the banner's taps.
  network_.closeDelaySeconds = 0.0f;
  auto ad = ShowInterstitial();
  Tap({960, 1000});
  EXPECT_EQ(clicks, 2);
  ad->Close();
  Frames(1);
  Tap({960, 1000});
  EXPECT_EQ(clicks, 3);
  banner.Destroy();
  Frames(1);
  Tap({1200, 1000});  // where the banner was
  EXPECT_EQ(game_->presses, 3);
}

}  // namespace
}  // namespace sky::sdk
