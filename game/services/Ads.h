#pragma once
// The game's ad component: initialises the ads SDK at start and manages one interstitial, one
// banner and one rewarded ad. It owns the three ad objects and destroys the held one of a format
// before it asks for a new one. No ad event and no reward changes the game.
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "sdk/ads/AdNetwork.h"
#include "sdk/ads/BannerView.h"
#include "sdk/ads/InterstitialAd.h"
#include "sdk/ads/RewardedAd.h"

namespace game {

class Ads : public sky::Component {
 public:
  // Identifiers of the ad network: a deployment's settings. An empty one is taken from the scene
  // settings' "ads" object (same keys), else the stand-in network's test unit, when it wakes.
  std::string appId;       ///< the application identifier; kept here, not passed to the SDK
  std::string interId;     ///< unit of every interstitial request
  std::string bannerId;    ///< unit of every banner
  std::string rewardedId;  ///< unit of every rewarded request
  std::string keyword;     ///< the sample keyword of banner and rewarded requests

  std::unique_ptr<sky::sdk::BannerView> bannerView;           ///< the current banner, or none
  std::unique_ptr<sky::sdk::InterstitialAd> interstitialAd;   ///< last loaded interstitial, or none
  std::unique_ptr<sky::sdk::RewardedAd> rewardedAd;           ///< last loaded rewarded ad, or none

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  /// Without network: nothing. Otherwise shows a ready interstitial, then loads the next one.
  void ShowInterstitialAd();
  void LoadInterstitialAd();
  bool IsInterstitialReady();
  bool IsInternetAvailable();
  void LoadBannerAd();
  void DestroyBannerAd();
  void LoadRewardedAd();
  void ShowRewardedAd();

  static void Register();

 private:
  sky::sdk::AdNetwork& network();
  void ReadSettings();
};

}  // namespace game
