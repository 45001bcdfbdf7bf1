/*
 * Shows a loaded ad at most once and turns the life of its panel into events. Present opens the
 * panel and raises opened, impression and paid; the panel's close button leads back to Closed,
 * which runs the OnClosed hook before the closed event. Destroy only marks the ad, so an open
 * panel stays up and closing it later raises nothing.
 */
#include "sdk/ads/FullScreenAd.h"

#include "engine/core/SceneObject.h"
#include "engine/ui/Widgets.h"

namespace sky::sdk {

namespace {
/// What the stand-in network says each shown ad earned.
constexpr std::int64_t kPaidMicros = 1500;
constexpr int kPrecisionEstimated = 1;
}  // namespace

bool FullScreenAd::CanShowAd() const { return !destroyed_ && !shown_; }

bool FullScreenAd::showing() const {
  const SceneObject* p = panel_.get();
  return p && !p->isDestroying();
}

bool FullScreenAd::Present() {
  if (!CanShowAd()) {
    // A destroyed ad fails silently; one already shown reports not-ready.
    if (!destroyed_) OnAdFullScreenContentFailed.Raise(AdError{kAdErrorNotReady, "the ad is not ready to show"});
    return false;
  }
  if (!network_->reachable()) {
    OnAdFullScreenContentFailed.Raise(AdError{kAdErrorNetwork, "the network is not reachable"});
    return false;
  }
  // Set only after the reachability test, so an attempt made offline does not use up the ad.
  shown_ = true;
  std::weak_ptr<bool> alive = alive_;
  panel_ = network_->PresentFullScreen(format_, unitId_, [this, alive] {
    if (!alive.expired()) Closed();
  });
  AdNetwork::TraceAd("show", format_, unitId_);
  OnAdFullScreenContentOpened.Raise();
  if (destroyed_) return true;  // a handler may destroy the ad
  OnAdImpressionRecorded.Raise();
  if (destroyed_) return true;
  OnAdPaid.Raise(AdValue{kPaidMicros, "USD", kPrecisionEstimated});
  return true;
}

void FullScreenAd::Close() {
  if (!showing()) return;
  if (Button* close = panel_->GetComponentInChildren<Button>()) close->Click();
}

void FullScreenAd::Closed() {
  panel_.reset();
  if (destroyed_) return;
  OnClosed();
  // Checked again because the OnClosed hook can run game code that destroys the ad.
  if (!destroyed_) OnAdFullScreenContentClosed.Raise();
}

void FullScreenAd::Destroy() {
  if (destroyed_) return;
  destroyed_ = true;
  AdNetwork::TraceAd("destroy", format_, unitId_);
}

}  // namespace sky::sdk
