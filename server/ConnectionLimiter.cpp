/*
 * Counts open connections under one mutex, in total and per address key, and hands out each place
 * as a move-only Admission. TryAdmit takes the place, and the Admission's destructor or move
 * assignment gives it back through Release with the same key. The limiter has to outlive its
 * Admissions, which hold a plain pointer to it.
 */
#include "server/ConnectionLimiter.h"

#include <utility>

namespace skyserver {

Admission::Admission(Admission&& other) noexcept
    : limiter_(std::exchange(other.limiter_, nullptr)), key_(std::move(other.key_)) {}

Admission& Admission::operator=(Admission&& other) noexcept {
  if (this != &other) {
    if (limiter_) limiter_->Release(key_);
    limiter_ = std::exchange(other.limiter_, nullptr);
    key_ = std::move(other.key_);
  }
  return *this;
}

Admission::~Admission() {
  if (limiter_) limiter_->Release(key_);
}

ConnectionLimiter::ConnectionLimiter(std::size_t maxTotal, std::size_t maxPerAddress,
                                     std::unordered_set<std::string> exempt)
    : maxTotal_(maxTotal), maxPerAddress_(maxPerAddress), exempt_(std::move(exempt)) {}

std::string ConnectionLimiter::AddressKey(const boost::asio::ip::address& address) {
  if (address.is_v4()) return address.to_string();
  const boost::asio::ip::address_v6 v6 = address.to_v6();
  if (v6.is_v4_mapped()) {
    return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, v6).to_string();
  }
  boost::asio::ip::address_v6::bytes_type bytes = v6.to_bytes();
  // Zeroing bytes 8 to 15 keeps the first 64 bits, so all hosts of one network share a count.
  for (std::size_t i = 8; i < bytes.size(); ++i) bytes[i] = 0;
  return boost::asio::ip::address_v6(bytes).to_string() + "/64";
}

Admission ConnectionLimiter::TryAdmit(const boost::asio::ip::address& address) {
  std::string key = AddressKey(address);
  std::lock_guard lock(mutex_);
  if (open_ >= maxTotal_) return {};
  if (maxPerAddress_ > 0 && !exempt_.contains(address.to_string())) {
    std::size_t& count = perAddress_[key];
    // A new entry starts at 0, below any cap of 1 or more, so a refusal leaves no empty entry
    // behind.
    if (count >= maxPerAddress_) return {};
    ++count;
  } else {
    key.clear();  // counted in the total only
  }
  ++open_;
  return Admission(this, std::move(key));
}

void ConnectionLimiter::Release(const std::string& key) {
  std::lock_guard lock(mutex_);
  --open_;
  if (key.empty()) return;
  const auto found = perAddress_.find(key);
  // Erasing at 0 keeps the map from growing with addresses that have left.
  if (found != perAddress_.end() && --found->second == 0) perAddress_.erase(found);
}

std::size_t ConnectionLimiter::open() {
  std::lock_guard lock(mutex_);
  return open_;
}

}  // namespace skyserver
