/*
 * Gives each reachability status its enum spelling as text; a value outside the enum leaves the
 * switch and reads as "NotReachable".
 */
#include "sdk/ads/NetworkReachability.h"

namespace sky::sdk {

const char* ToString(NetworkReachability::Status status) {
  switch (status) {
    case NetworkReachability::Status::NotReachable: return "NotReachable";
    case NetworkReachability::Status::ReachableViaCarrierDataNetwork: return "ReachableViaCarrierDataNetwork";
    case NetworkReachability::Status::ReachableViaLocalAreaNetwork: return "ReachableViaLocalAreaNetwork";
  }
  return "NotReachable";
}

}  // namespace sky::sdk
