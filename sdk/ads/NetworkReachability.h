#pragma once
// The platform's network reachability, as a scene service. Tests and the simulator's --offline
// set it; without the service the network counts as reachable over the local network.
namespace sky::sdk {

class NetworkReachability {
 public:
  enum class Status { NotReachable, ReachableViaCarrierDataNetwork, ReachableViaLocalAreaNetwork };

  Status status() const { return status_; }
  void Set(Status status) { status_ = status; }
  /// Any kind of reachability counts.
  bool reachable() const { return status_ != Status::NotReachable; }

 private:
  Status status_ = Status::ReachableViaLocalAreaNetwork;
};

const char* ToString(NetworkReachability::Status status);

}  // namespace sky::sdk
