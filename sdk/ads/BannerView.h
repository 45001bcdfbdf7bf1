#pragma once
// A banner: created for a unit, size and position, then loaded with a request; once loaded it is
// shown as a panel until destroyed.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/Ref.h"
#include "sdk/ads/AdNetwork.h"
#include "sdk/ads/AdSignal.h"
#include "sdk/ads/AdTypes.h"

namespace sky::sdk {

/// Deleting a banner does not touch the scene (it may be going down); call Destroy first.
class BannerView {
 public:
  BannerView(AdNetwork& network, std::string unitId, AdSize size, AdPosition position);
  ~BannerView();
  BannerView(const BannerView&) = delete;
  BannerView& operator=(const BannerView&) = delete;

  /// Requests an ad; on success the banner appears (loaded, impression, paid), on failure the
  /// load-failed event is raised. A load while one is pending replaces it.
  void LoadAd(const AdRequest& request);
  /// Removes the banner and cancels a pending load. Safe to call twice.
  void Destroy();

  bool destroyed() const { return destroyed_; }
  bool loaded() const { return static_cast<bool>(panel_); }
  SceneObject* panel() const { return panel_.get(); }
  AdSize size() const { return size_; }
  AdPosition position() const { return position_; }
  const std::string& unitId() const { return unitId_; }

  AdSignal<> OnBannerAdLoaded;
  AdSignal<LoadAdError> OnBannerAdLoadFailed;
  AdSignal<AdValue> OnAdPaid;
  AdSignal<> OnAdImpressionRecorded;
  AdSignal<> OnAdClicked;
  AdSignal<> OnAdFullScreenContentOpened;
  AdSignal<> OnAdFullScreenContentClosed;

 private:
  AdNetwork* network_;
  std::string unitId_;
  AdSize size_;
  AdPosition position_;
  std::uint64_t pendingLoad_ = 0;
  bool destroyed_ = false;
  Ref<SceneObject> panel_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace sky::sdk
