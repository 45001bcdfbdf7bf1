/*
 * Loads a banner, shows it once a load succeeds, and raises its events until Destroy. The load
 * callback opens a panel if none is up, then raises loaded, impression and paid; a later load
 * reuses the open panel. Both callbacks hold a weak pointer to alive_, so an answer or click that
 * comes after the view is deleted does nothing.
 */
#include "sdk/ads/BannerView.h"

namespace sky::sdk {

namespace {
constexpr std::int64_t kPaidMicros = 300;  ///< what the stand-in network says a banner earned
constexpr int kPrecisionEstimated = 1;
}  // namespace

BannerView::BannerView(AdNetwork& network, std::string unitId, AdSize size, AdPosition position)
    : network_(&network), unitId_(std::move(unitId)), size_(size), position_(position) {}

BannerView::~BannerView() = default;

void BannerView::LoadAd(const AdRequest& request) {
  if (destroyed_) return;
  // Ids start at 1, so 0 means that no load is pending.
  if (pendingLoad_) network_->CancelLoad(pendingLoad_);
  std::weak_ptr<bool> alive = alive_;
  pendingLoad_ = network_->RequestLoad(AdFormat::Banner, unitId_, request, [this, alive](std::optional<LoadAdError> error) {
    if (alive.expired() || destroyed_) return;
    pendingLoad_ = 0;
    if (error) {
      OnBannerAdLoadFailed.Raise(*error);
      return;
    }
    if (!panel_) {
      panel_ = network_->PresentBanner(unitId_, size_, position_, [this, alive] {
        if (!alive.expired() && !destroyed_) OnAdClicked.Raise();
      });
      AdNetwork::TraceAd("show", AdFormat::Banner, unitId_);
    }
    OnBannerAdLoaded.Raise();
    // A handler may call Destroy, after which the remaining events must not be raised.
    if (destroyed_) return;
    OnAdImpressionRecorded.Raise();
    if (destroyed_) return;
    OnAdPaid.Raise(AdValue{kPaidMicros, "USD", kPrecisionEstimated});
  });
}

void BannerView::Destroy() {
  if (destroyed_) return;
  destroyed_ = true;
  if (pendingLoad_) network_->CancelLoad(pendingLoad_);
  pendingLoad_ = 0;
  if (SceneObject* panel = panel_.get()) network_->Dismiss(panel);
  panel_.reset();
  AdNetwork::TraceAd("destroy", AdFormat::Banner, unitId_);
}

}  // namespace sky::sdk
