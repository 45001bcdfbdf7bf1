/*
 * Loads rewarded ads and grants the reward on closing. Show stores the caller's callback and
 * presents the panel; when the panel closes, the base class calls OnClosed, which passes reward_
 * to that callback.
 */
#include "sdk/ads/RewardedAd.h"

namespace sky::sdk {

void RewardedAd::Load(AdNetwork& network, const std::string& unitId, const AdRequest& request, LoadCallback callback) {
  AdNetwork* net = &network;
  network.RequestLoad(AdFormat::Rewarded, unitId, request,
                      [net, unitId, callback = std::move(callback)](std::optional<LoadAdError> error) {
                        if (!callback) return;
                        if (error) {
                          callback(nullptr, error);
                          return;
                        }
                        callback(std::unique_ptr<RewardedAd>(new RewardedAd(*net, unitId)), std::nullopt);
                      });
}

void RewardedAd::Show(std::function<void(Reward)> onReward) {
  onReward_ = std::move(onReward);
  Present();
}

// Not reached once the ad is destroyed, so destroying it while its panel is open forfeits the
// reward.
void RewardedAd::OnClosed() {
  // The stand-in counts an ad watched until its close control as earned.
  if (onReward_) onReward_(reward_);
}

}  // namespace sky::sdk
