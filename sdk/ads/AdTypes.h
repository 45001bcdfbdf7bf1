#pragma once
// Plain values of the ads SDK: requests, errors, paid values, rewards, sizes and positions.
#include <cstdint>
#include <string>
#include <vector>

namespace sky::sdk {

enum class AdFormat { Interstitial, Banner, Rewarded };
/// "interstitial", "banner", "rewarded": the trace's names.
const char* ToString(AdFormat format);

class AdRequest {
 public:
  AdRequest& AddKeyword(std::string keyword) {
    keywords.push_back(std::move(keyword));
    return *this;
  }
  std::vector<std::string> keywords;
};

struct AdError {
  int code = 0;
  std::string message;
};
using LoadAdError = AdError;

struct AdValue {
  std::int64_t valueMicros = 0;  ///< millionths of the currency unit
  std::string currencyCode = "USD";
  int precision = 0;             ///< 0 unknown, 1 estimated, 2 publisher provided, 3 precise
};

struct Reward {
  std::string type = "coins";
  double amount = 1.0;
};

struct AdSize {
  int width = 0;   ///< reference pixels
  int height = 0;  ///< reference pixels
  static AdSize Banner() { return {320, 50}; }
  bool operator==(const AdSize&) const = default;
};

enum class AdPosition { Top, Bottom };

struct InitializationStatus {
  bool ready = true;
};

/// Error codes the stand-in network reports.
enum AdErrorCode : int {
  kAdErrorInternal = 0,
  kAdErrorInvalidRequest = 1,
  kAdErrorNetwork = 2,
  kAdErrorNoFill = 3,
  kAdErrorNotReady = 4,
};

}  // namespace sky::sdk
