#pragma once
// Open connections, in total and per client address. A connection holds an Admission for as
// long as it is open; without one it is closed at once, before anything is read, so one
// address cannot take the connections or the memory the others need.
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include <boost/asio/ip/address.hpp>

namespace skyserver {

class ConnectionLimiter;

/// One open connection's place; gives it back when destroyed.
class Admission {
 public:
  Admission() = default;
  Admission(ConnectionLimiter* limiter, std::string key) : limiter_(limiter), key_(std::move(key)) {}
  Admission(Admission&& other) noexcept;
  Admission& operator=(Admission&& other) noexcept;
  ~Admission();
  explicit operator bool() const { return limiter_ != nullptr; }

 private:
  ConnectionLimiter* limiter_ = nullptr;
  std::string key_;
};

class ConnectionLimiter {
 public:
  /// maxPerAddress 0 switches the per-address cap off; exempt addresses (trusted proxies, which
  /// carry many clients) only count towards the total.
  ConnectionLimiter(std::size_t maxTotal, std::size_t maxPerAddress,
                    std::unordered_set<std::string> exempt = {});

  /// A place for a new connection from this address, or an empty Admission when a cap is full.
  Admission TryAdmit(const boost::asio::ip::address& address);

  /// The key connections are counted under: the IPv4 address, or the /64 network of an IPv6
  /// address (one subscriber's usual allocation, which a client can roam freely).
  static std::string AddressKey(const boost::asio::ip::address& address);

  std::size_t open();

 private:
  friend class Admission;
  void Release(const std::string& key);

  std::size_t maxTotal_;
  std::size_t maxPerAddress_;
  std::unordered_set<std::string> exempt_;
  std::mutex mutex_;
  std::size_t open_ = 0;
  std::unordered_map<std::string, std::size_t> perAddress_;
};

}  // namespace skyserver
