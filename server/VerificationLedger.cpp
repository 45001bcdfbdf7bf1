/*
 * Remembers which runs are being verified and which were refused, so a repeated upload can be
 * answered from memory. Begin claims a run, Place updates it while it is in flight, and Refuse or
 * Forget ends that state. Public methods that touch the entries lock mutex_; DropOld expects it to
 * be held already. Age and the refusal limit remove refused entries only, so a run in flight stays
 * until Refuse or Forget.
 */
#include "server/VerificationLedger.h"

namespace skyserver {

std::string VerificationLedger::Key(std::string_view publicKey, std::string_view deviceDigest, std::string_view run) {
  std::string key;
  key.reserve(publicKey.size() + deviceDigest.size() + run.size() + 2);
  // Neither the key nor the run may hold a NUL, so the parts cannot run into each other.
  key.append(publicKey).push_back('\0');
  key.append(run).push_back('\0');
  key.append(deviceDigest);
  return key;
}

std::optional<VerificationLedger::Known> VerificationLedger::Find(const std::string& key, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  DropOld(now);
  const auto found = entries_.find(key);
  if (found == entries_.end()) return std::nullopt;
  return found->second.known;
}

bool VerificationLedger::Begin(const std::string& key, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  DropOld(now);
  // try_emplace leaves an existing entry alone, so false means the run is already in flight or its
  // refusal is still remembered.
  return entries_.try_emplace(key, Entry{Known{true, 0, {}}, {}}).second;
}

void VerificationLedger::Place(const std::string& key, std::uint64_t place) {
  std::lock_guard lock(mutex_);
  const auto found = entries_.find(key);
  // A place that arrives after the run was refused or forgotten is ignored.
  if (found != entries_.end() && found->second.known.inFlight) found->second.known.place = place;
}

void VerificationLedger::Refuse(const std::string& key, std::string body, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  Entry& entry = entries_[key];
  // Refusing a run again, when its entry already holds a refusal body, must not raise the count a
  // second time.
  if (entry.known.inFlight || entry.known.refusalBody.empty()) ++refusedCount_;
  entry.known = {false, 0, std::move(body)};
  entry.refusedAt = now;
  refusals_.emplace_back(now, key);
  DropOld(now);
}

void VerificationLedger::Forget(const std::string& key) {
  std::lock_guard lock(mutex_);
  const auto found = entries_.find(key);
  if (found == entries_.end()) return;
  if (!found->second.known.inFlight) --refusedCount_;
  entries_.erase(found);
}

std::size_t VerificationLedger::size() {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

void VerificationLedger::DropOld(Clock::time_point now) {
  while (!refusals_.empty() && (refusedCount_ > kMaxRefusals || now - refusals_.front().first >= kKeepRefusal)) {
    // Moved into locals because pop_front destroys the element while its key is still needed.
    const auto [at, key] = std::move(refusals_.front());
    refusals_.pop_front();
    // Only the refusal this line recorded: the run may have been forgotten, begun or refused again since.
    const auto found = entries_.find(key);
    // For a run refused at t1, forgotten and refused again at t2, the t1 line is skipped here and
    // the t2 line removes the entry later.
    if (found == entries_.end() || found->second.known.inFlight || found->second.refusedAt != at) continue;
    entries_.erase(found);
    --refusedCount_;
  }
}

}  // namespace skyserver
