#pragma once
// A full-screen ad that grants a reward when the viewer closes it after watching.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "sdk/ads/FullScreenAd.h"

namespace sky::sdk {

class RewardedAd : public FullScreenAd {
 public:
  using LoadCallback = std::function<void(std::unique_ptr<RewardedAd> ad, std::optional<LoadAdError> error)>;

  static void Load(AdNetwork& network, const std::string& unitId, const AdRequest& request, LoadCallback callback);
  /// Presents the ad when it can show (otherwise raises content-failed); `onReward` runs when the
  /// viewer closes it, before the closed event.
  void Show(std::function<void(Reward)> onReward);
  Reward reward() const { return reward_; }

 private:
  RewardedAd(AdNetwork& network, std::string unitId) : FullScreenAd(network, AdFormat::Rewarded, std::move(unitId)) {}
  void OnClosed() override;

  Reward reward_;
  std::function<void(Reward)> onReward_;
};

}  // namespace sky::sdk
