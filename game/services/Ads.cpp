/*
 * Loads, shows and releases the interstitial, banner and rewarded ads of the game. Awake settles
 * the unit identifiers, which Start already needs for its first interstitial load. Each format has
 * one owning pointer that is empty while nothing is loaded; a new load first destroys what the
 * pointer holds. Interstitial and rewarded ads arrive later through a callback, while the banner
 * object exists as soon as LoadBannerAd returns.
 */
#include "game/services/Ads.h"

#include "engine/core/Scene.h"
#include "engine/scene/Registry.h"
#include "engine/scene/SceneSettings.h"
#include "sdk/ads/NetworkReachability.h"

namespace game {

namespace {
// Used when neither the scene's fields nor its "ads" settings name an identifier: the stand-in
// network's test units, which always fill.
constexpr const char* kTestAppId = "stand-in-app";
constexpr const char* kTestInterstitialUnit = "stand-in-test-interstitial";
constexpr const char* kTestBannerUnit = "stand-in-test-banner";
constexpr const char* kTestRewardedUnit = "stand-in-test-rewarded";
constexpr const char* kTestKeyword = "obstacle-course-game";
constexpr const char* kSettingsBlock = "ads";

// Three sources in order: a value already in the field wins, then a string in the settings block,
// then the fallback. A missing, blank or non-string entry therefore ends in the fallback.
void Fill(std::string& field, const nlohmann::json* block, const char* key, const char* fallback) {
  if (!field.empty()) return;
  if (block && block->contains(key) && (*block)[key].is_string()) field = (*block)[key].get<std::string>();
  if (field.empty()) field = fallback;
}
}  // namespace

void Ads::Awake() { ReadSettings(); }

void Ads::ReadSettings() {
  // Stays null when the scene has no settings service or its "ads" entry is not an object; Fill
  // then goes straight to the fallbacks. The pointer refers into the service's data and is used
  // only within this call.
  const nlohmann::json* block = nullptr;
  if (const auto* settings = scene().GetService<sky::SceneSettings>())
    if (auto it = settings->settings.find(kSettingsBlock); it != settings->settings.end() && it->is_object())
      block = &*it;
  Fill(appId, block, "appId", kTestAppId);
  Fill(interId, block, "interId", kTestInterstitialUnit);
  Fill(bannerId, block, "bannerId", kTestBannerUnit);
  Fill(rewardedId, block, "rewardedId", kTestRewardedUnit);
  Fill(keyword, block, "keyword", kTestKeyword);
}

sky::sdk::AdNetwork& Ads::network() { return sky::sdk::AdNetwork::Of(scene()); }

void Ads::Start() {
  network().SetRaiseAdEventsOnMainThread(true);
  network().Initialize([](sky::sdk::InitializationStatus) {});
  // Loading ahead gives the ad time to arrive: Respawn starts with a cool-down of 600 s before its
  // first request.
  LoadInterstitialAd();  // does not wait for the initialisation
}

void Ads::OnDestroy() {
  // The ad objects are ours: their panels go with us.
  if (interstitialAd) interstitialAd->Destroy();
  if (bannerView) bannerView->Destroy();
  if (rewardedAd) rewardedAd->Destroy();
}

bool Ads::IsInternetAvailable() {
  const auto* reachability = scene().GetService<sky::sdk::NetworkReachability>();
  // Without a reachability service the device counts as online, so ads are not blocked by its
  // absence.
  return !reachability || reachability->reachable();
}

// Offline, nothing happens, not even a load. Online, a load follows whether or not an ad could be
// shown, so an earlier failed load is retried here. The caller learns nothing of the outcome.
void Ads::ShowInterstitialAd() {
  if (!IsInternetAvailable()) return;
  if (interstitialAd && interstitialAd->CanShowAd()) interstitialAd->Show();
  LoadInterstitialAd();
}

void Ads::LoadInterstitialAd() {
  // From here until the callback succeeds the pointer is empty and IsInterstitialReady returns
  // false.
  if (interstitialAd) {
    interstitialAd->Destroy();
    interstitialAd.reset();
  }
  // The callback may run after this component is gone, so it captures a Ref it can test rather
  // than a bare this.
  sky::Ref<Ads> self = this;
  sky::sdk::InterstitialAd::Load(
      network(), interId, sky::sdk::AdRequest{},
      [self](std::unique_ptr<sky::sdk::InterstitialAd> ad, std::optional<sky::sdk::LoadAdError> error) {
        Ads* me = self.get();
        if (!me || error || !ad) return;  // a failed load leaves the format empty, silently
        // Two loads can overlap: if both were requested before either answered, the first ad is
        // already stored when the second arrives and has to be destroyed before it is replaced.
        if (me->interstitialAd) me->interstitialAd->Destroy();
        me->interstitialAd = std::move(ad);
        // Taken through the member because ad is null after the move.
        auto& a = *me->interstitialAd;
        // The handlers are empty, so no ad event changes the game; in particular, closing the ad
        // does not start the next load.
        a.OnAdPaid.Subscribe([](sky::sdk::AdValue) {});
        a.OnAdImpressionRecorded.Subscribe([] {});
        a.OnAdClicked.Subscribe([] {});
        a.OnAdFullScreenContentOpened.Subscribe([] {});
        a.OnAdFullScreenContentClosed.Subscribe([] {});
        a.OnAdFullScreenContentFailed.Subscribe([](sky::sdk::AdError) {});
      });
}

bool Ads::IsInterstitialReady() { return interstitialAd && interstitialAd->CanShowAd(); }

void Ads::LoadBannerAd() {
  if (bannerView) {
    bannerView->Destroy();
    bannerView.reset();
  }
  // Unlike the other two formats there is no callback to wait for, so no Ref to this component is
  // needed.
  bannerView = std::make_unique<sky::sdk::BannerView>(network(), bannerId, sky::sdk::AdSize::Banner(),
                                                      sky::sdk::AdPosition::Top);
  auto& b = *bannerView;
  b.OnBannerAdLoaded.Subscribe([] {});
  b.OnBannerAdLoadFailed.Subscribe([](sky::sdk::LoadAdError) {});
  b.OnAdPaid.Subscribe([](sky::sdk::AdValue) {});
  b.OnAdImpressionRecorded.Subscribe([] {});
  b.OnAdClicked.Subscribe([] {});
  b.OnAdFullScreenContentOpened.Subscribe([] {});
  b.OnAdFullScreenContentClosed.Subscribe([] {});
  // Requested last, so the handlers are in place before any load event can be raised.
  b.LoadAd(sky::sdk::AdRequest{}.AddKeyword(keyword));
}

void Ads::DestroyBannerAd() {
  if (!bannerView) return;
  bannerView->Destroy();
  // Clearing the pointer makes a repeated call, or a later OnDestroy, skip the banner.
  bannerView.reset();
}

// Same pattern as LoadInterstitialAd, with the keyword added to the request. Start does not call
// it, so the first rewarded ad has to be requested explicitly.
void Ads::LoadRewardedAd() {
  if (rewardedAd) {
    rewardedAd->Destroy();
    rewardedAd.reset();
  }
  sky::Ref<Ads> self = this;
  sky::sdk::RewardedAd::Load(
      network(), rewardedId, sky::sdk::AdRequest{}.AddKeyword(keyword),
      [self](std::unique_ptr<sky::sdk::RewardedAd> ad, std::optional<sky::sdk::LoadAdError> error) {
        Ads* me = self.get();
        if (!me || error || !ad) return;
        if (me->rewardedAd) me->rewardedAd->Destroy();
        me->rewardedAd = std::move(ad);
        auto& a = *me->rewardedAd;
        a.OnAdPaid.Subscribe([](sky::sdk::AdValue) {});
        a.OnAdImpressionRecorded.Subscribe([] {});
        a.OnAdClicked.Subscribe([] {});
        a.OnAdFullScreenContentOpened.Subscribe([] {});
        a.OnAdFullScreenContentClosed.Subscribe([] {});
        a.OnAdFullScreenContentFailed.Subscribe([](sky::sdk::AdError) {});
      });
}

// Does nothing when no ad is ready. It neither checks the connection nor loads a successor, so a
// further ad needs another LoadRewardedAd.
void Ads::ShowRewardedAd() {
  // The reward grants nothing in this game.
  if (rewardedAd && rewardedAd->CanShowAd()) rewardedAd->Show([](sky::sdk::Reward) {});
}

// The banner and rewarded operations are not used by Awake or Start; they run only when called
// from outside.
void Ads::Register() {
  sky::Registry::Instance()
      .Type<Ads>("Ads")
      .Field("appId", &Ads::appId, "the application identifier; kept here, not passed to the SDK")
      .State("interId", &Ads::interId, "unit of every interstitial request")
      .State("bannerId", &Ads::bannerId, "unit of every banner")
      .State("rewardedId", &Ads::rewardedId, "unit of every rewarded request")
      .State("keyword", &Ads::keyword, "the sample keyword of banner and rewarded requests")
      .Op("ShowInterstitialAd", &Ads::ShowInterstitialAd)
      .Op("LoadInterstitialAd", &Ads::LoadInterstitialAd)
      .Op("IsInterstitialReady", &Ads::IsInterstitialReady)
      .Op("IsInternetAvailable", &Ads::IsInternetAvailable)
      .Op("LoadBannerAd", &Ads::LoadBannerAd)
      .Op("DestroyBannerAd", &Ads::DestroyBannerAd)
      .Op("LoadRewardedAd", &Ads::LoadRewardedAd)
      .Op("ShowRewardedAd", &Ads::ShowRewardedAd);
}

}  // namespace game
