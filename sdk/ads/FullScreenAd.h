#pragma once
// What interstitial and rewarded ads share: loading through the network, can-show, show as a
// full-screen panel with a close control, destroy, and the full-screen events.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/Ref.h"
#include "sdk/ads/AdNetwork.h"
#include "sdk/ads/AdSignal.h"
#include "sdk/ads/AdTypes.h"

namespace sky::sdk {

/// Deleting an ad does not touch the scene (it may be going down); call Destroy first to remove
/// an open panel.
class FullScreenAd {
 public:
  virtual ~FullScreenAd() = default;
  FullScreenAd(const FullScreenAd&) = delete;
  FullScreenAd& operator=(const FullScreenAd&) = delete;

  /// Loaded, not shown yet and not destroyed.
  bool CanShowAd() const;
  /// Releases the ad: nothing more is raised. A panel already open stays until the player closes
  /// it, like a platform's full-screen window. Safe to call twice.
  void Destroy();
  bool destroyed() const { return destroyed_; }
  /// The panel opened by Show is still up.
  bool showing() const;
  /// The open panel, if any (its "Close" child holds the close button).
  SceneObject* panel() const { return panel_.get(); }
  /// Clicks the close control of the open panel.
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
  AdNetwork& network() const { return *network_; }
  /// Opens the panel and raises opened, impression and paid; a failure raises content-failed.
  bool Present();
  virtual void OnClosed() {}

 private:
  /// The close control was clicked: the network has removed the panel.
  void Closed();

  AdNetwork* network_;
  AdFormat format_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  ///< the close control checks it
  std::string unitId_;
  bool shown_ = false;
  bool destroyed_ = false;
  Ref<SceneObject> panel_;
};

}  // namespace sky::sdk
