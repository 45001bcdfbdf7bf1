#pragma once
// What this server knows of the runs it re-runs, for an upload sent again while its verdict is
// not in yet or after it was answered "still verifying": a run being re-run (a repeat must not
// start a second re-run), or a run refused (a repeat gets the same refusal without one). An
// accepted run is not kept here: it is stored, and the store answers a repeat of its run.
//
// Keyed by board, the digest of the device secret (never the secret) and the device's run id.
// Refusals are kept for kKeepRefusal and at most kMaxRefusals of them (the oldest go first);
// runs in flight are as many as the verifier queues, so they need no bound of their own.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace skyserver {

class VerificationLedger {
 public:
  using Clock = std::chrono::steady_clock;
  /// Long enough for a client told to ask again to do so, also after a restart of the game.
  static constexpr std::chrono::minutes kKeepRefusal{15};
  /// About 3 MB of refusals (their answer bodies are a few hundred bytes).
  static constexpr std::size_t kMaxRefusals = 10'000;

  struct Known {
    bool inFlight = false;    ///< being re-run (queued or running)
    std::uint64_t place = 0;  ///< in flight: its place in the verifier's queue (0 = not known yet)
    std::string refusalBody;  ///< when refused: the 422 answer's body, word for word
  };

  /// The ledger's key of a run; `deviceDigest` is the secret's digest.
  static std::string Key(std::string_view publicKey, std::string_view deviceDigest, std::string_view run);

  /// What is known of the run, if anything.
  std::optional<Known> Find(const std::string& key, Clock::time_point now);
  /// Marks the run in flight and returns true, unless anything is known of it (then false: the
  /// caller looks again with Find).
  bool Begin(const std::string& key, Clock::time_point now);
  /// The verifier's place of the run in flight; nothing when its verdict is in already.
  void Place(const std::string& key, std::uint64_t place);
  /// The run's re-run refused it: a repeat gets `body` with 422.
  void Refuse(const std::string& key, std::string body, Clock::time_point now);
  /// Nothing is known of the run any more (stored, or the re-run could not be made).
  void Forget(const std::string& key);

  std::size_t size();

 private:
  struct Entry {
    Known known;
    Clock::time_point refusedAt;
  };
  void DropOld(Clock::time_point now);

  std::mutex mutex_;
  std::map<std::string, Entry> entries_;
  std::deque<std::pair<Clock::time_point, std::string>> refusals_;  ///< oldest first; may name forgotten keys
  std::size_t refusedCount_ = 0;
};

}  // namespace skyserver
