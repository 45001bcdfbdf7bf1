#pragma once
// Uploads the leaderboard service has not confirmed yet, kept in the saved progress under their
// own key so that a best time survives a dropped network and a restart:
//   "PendingUploads" = {"prefix": "<16 hex digits>", "next": N,
//                       "uploads": [{"run", "board", "name", "score"}, ...]}
// Each upload has a run identifier, "<prefix>-<n>", unique on this device: the prefix is drawn
// once when the key is first written, n counts up. The service is told the run with every try,
// so it can store one run once however often it is sent.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/prefs/PrefsStore.h"

namespace sky::sdk {

struct PendingUpload {
  std::string run;        ///< "<prefix>-<n>", at most 40 characters of hex digits and '-'
  std::string publicKey;  ///< the board
  std::string username;
  int score = 0;          ///< whole seconds
  bool operator==(const PendingUpload&) const = default;
};

class PendingUploads {
 public:
  using RandomSource = std::function<std::uint64_t()>;

  static constexpr const char* kPrefsKey = "PendingUploads";
  /// More than this many and the oldest is dropped: a device offline for months keeps its best.
  static constexpr size_t kMaxUploads = 16;

  /// `prefs` must outlive this. `random` draws the run prefix (absent = the system's source).
  explicit PendingUploads(PrefsStore& prefs, RandomSource random = {});

  /// Adds an upload under a new run and writes the key without flushing: the caller's next
  /// flush makes it durable together with what else it writes (the best time it comes from).
  /// Pending uploads of the same board and name that this one beats or equals are dropped.
  PendingUpload Add(const std::string& publicKey, const std::string& username, int score);
  /// Forgets the run (the service has it, or will never take it) and flushes; no run, no write.
  void Remove(const std::string& run);
  /// Oldest first. A key that is not this shape reads as nothing pending.
  std::vector<PendingUpload> uploads() const;
  bool empty() const { return uploads().empty(); }

 private:
  struct State {
    std::string prefix;
    std::uint64_t next = 1;
    std::vector<PendingUpload> uploads;
  };
  State Read() const;
  void Write(const State& state);

  PrefsStore& prefs_;
  RandomSource random_;
};

}  // namespace sky::sdk
