#pragma once
// What interstitial and rewarded ads share: loading through the network, can-show, show as a
// full-screen panel with a close control, destroy, and the full-screen events.
#include <functional>
#include <optional>
#include <string>

#include "engine/core/Ref.h"
#include "sdk/ads/AdNetwork.h"
#include "sdk/ads/AdSignal.h"
#include "sdk/ads/AdTypes.h"

namespace sky::sdk {

class FullScreenAd {
 public:
  virtual ~FullScreenAd() = default;
  FullScreenAd(const FullScreenAd&) = delete;
  FullScreenAd& operator=(const FullScreenAd&) = delete;

  /// Loaded, not shown yet and not destroyed.
  bool CanShowAd() const;
  /// Releases the ad: an open panel is removed (without the closed event) and nothing more is
  /// raised. Safe to call twice.
  void Destroy();
  bool destroyed() const { return destroyed_; }
  bool showing() const { return static_cast<bool>(panel_); }
  /// The open panel, if any (its "Close" child holds the close button).
  SceneObject* panel() const { return panel_.get(); }
  /// Same as clicking the close control of the open panel.
  void Close();
  const std::string& unitId() const { return unitId_; }

  AdSignal<AdValue> OnAdPaid;
  AdSignal<> OnAdImpressionRecorded;
  AdSignal<> OnAdClicked;
  AdSignal<> OnAdFullScreenContentOpened;
  AdSignal<> OnAdFullScreenContentClosed;
  AdSignal<AdError> OnAdFullScreenContentFailed;

 protected:
  FullScreenAd(AdNetwork& network, AdFormat format, std::string unitId)
      : network_(&network), format_(format), unitId_(std::move(unitId)) {}
  /// Opens the panel and raises opened, impression and paid; a failure raises content-failed.
  bool Present();
  virtual void OnClosed() {}

 private:
  AdNetwork* network_;
  AdFormat format_;
  std::string unitId_;
  bool shown_ = false;
  bool destroyed_ = false;
  Ref<SceneObject> panel_;
};

}  // namespace sky::sdk
