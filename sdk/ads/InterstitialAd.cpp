/*
 * Turns a network load into an interstitial: the callback receives either an ad it owns or null
 * with the error. The ad keeps a pointer to the network, which must therefore outlive it.
 */
#include "sdk/ads/InterstitialAd.h"

namespace sky::sdk {

void InterstitialAd::Load(AdNetwork& network, const std::string& unitId, const AdRequest& request,
                          LoadCallback callback) {
  AdNetwork* net = &network;
  network.RequestLoad(AdFormat::Interstitial, unitId, request,
                      [net, unitId, callback = std::move(callback)](std::optional<LoadAdError> error) {
                        // Without a callback there is no one to own the ad, so none is made.
                        if (!callback) return;
                        if (error) {
                          callback(nullptr, error);
                          return;
                        }
                        callback(std::unique_ptr<InterstitialAd>(new InterstitialAd(*net, unitId)), std::nullopt);
                      });
}

void InterstitialAd::Show() { Present(); }

}  // namespace sky::sdk
