#pragma once
// A full-screen ad shown at a natural break. Loaded through the static Load; the load callback
// receives the ad or an error, once, on the main thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "sdk/ads/FullScreenAd.h"

namespace sky::sdk {

class InterstitialAd : public FullScreenAd {
 public:
  using LoadCallback = std::function<void(std::unique_ptr<InterstitialAd> ad, std::optional<LoadAdError> error)>;

  static void Load(AdNetwork& network, const std::string& unitId, const AdRequest& request, LoadCallback callback);
  /// Presents the ad when it can show; otherwise raises content-failed.
  void Show();

 private:
  InterstitialAd(AdNetwork& network, std::string unitId)
      : FullScreenAd(network, AdFormat::Interstitial, std::move(unitId)) {}
};

}  // namespace sky::sdk
