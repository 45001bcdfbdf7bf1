/*
 * Maps each ad format to its trace name; a value outside the enum gives "interstitial".
 */
#include "sdk/ads/AdTypes.h"

namespace sky::sdk {

const char* ToString(AdFormat format) {
  switch (format) {
    case AdFormat::Interstitial: return "interstitial";
    case AdFormat::Banner: return "banner";
    case AdFormat::Rewarded: return "rewarded";
  }
  return "interstitial";
}

}  // namespace sky::sdk
