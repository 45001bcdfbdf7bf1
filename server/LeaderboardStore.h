#pragma once
// Boards and their entries, behind one interface that every storage back end implements with the
// same guarantees:
//   - one entry per name per board, holding the name's lowest score: only a better score
//     replaces the stored one;
//   - a name belongs to the device that first uploaded it, together with every name that looks
//     like it (same NameSkeleton): another device, or a look-alike name, gets NameTaken;
//   - Upload returns only once its change is durable (committed), so an answered upload
//     survives a killed process;
//   - an upload that names a run is applied at most once per (board, device, run): the run is
//     stored in the transaction of its upload, and a repeat, however often and from however
//     many servers at once, changes nothing and gets the first one's result again;
//   - every board carries a version that changes exactly when its entries do (an upload that
//     creates or improves an entry, a removal) and is what the fetch's ETag is made of.
//     BoardVersion answers from memory, kept by the writer, so a revalidated fetch costs no
//     storage read; ReadBoard's snapshot carries the version its entries belong to.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace skyserver {

struct StoredEntry {
  std::string name;
  std::int64_t score = 0;
  std::int64_t dateMs = 0;  ///< ms since 1970 UTC: when this score was reached
  int rank = 0;             ///< 1-based: by score ascending, equal scores by earliest date
};

struct BoardSnapshot {
  std::int64_t version = 0;  ///< 0 for a board that does not exist yet
  std::vector<StoredEntry> entries;  ///< in rank order
};

enum class UploadOutcome {
  Created,         ///< first entry under this name
  Improved,        ///< lower score than the stored one; stored
  Kept,            ///< not lower; the stored score stays
  NameTaken,       ///< the name, or one that looks like it, belongs to another device or entry
  TooManyNewNames, ///< a new name refused by the caller's admission check; nothing changed
};
const char* ToString(UploadOutcome outcome);
/// The outcome ToString wrote; Kept for text it never writes.
UploadOutcome OutcomeFromString(std::string_view text);
/// Whether a run's result is kept for its repeats: an upload that was taken (created, improved
/// or kept). A refused one stored nothing, so its repeat is judged afresh.
bool IsStoredOutcome(UploadOutcome outcome);

struct UploadResult {
  UploadOutcome outcome = UploadOutcome::Kept;
  std::int64_t bestScore = 0;  ///< the name's stored score after the upload (Created..Kept)
  int retryAfterSeconds = 0;   ///< TooManyNewNames: what the admission check asked for
  std::string repeatedName;    ///< a repeated run: the name its first upload was stored under; else ""
};

/// One validated upload. The name is in normalisation form C (NormalizeName).
struct UploadRequest {
  std::string_view publicKey;
  std::string_view name;
  std::int64_t score = 0;
  std::string_view deviceSecret;
  std::int64_t nowMs = 0;
  /// Asked only when the upload would add a name to the board: 0 admits it, otherwise the
  /// seconds to wait (TooManyNewNames). Absent: every new name is admitted.
  std::function<int()> admitNewName;
  std::string_view run;  ///< the device's id of the finished run (CheckRun); empty = none
  /// The run that made the score (a recording's text, empty: none) and, on a board that
  /// verifies, the ghost track its re-run left (empty: none). Stored with the entry whenever the
  /// upload creates or improves it, replacing the old run's (or clearing it when empty).
  std::string_view recording;
  std::string_view ghost;
};

/// The run stored with one entry of a board.
struct EntryRun {
  bool found = false;        ///< the board has an entry at that rank
  std::int64_t version = 0;  ///< the board's version the answer belongs to
  std::string name;
  std::int64_t score = 0;
  std::string recording;     ///< empty when the entry was uploaded without one
  std::string ghost;         ///< empty when there is none
};

/// A name as the operator sees it when cleaning a board.
struct NameRecord {
  std::string name;
  std::int64_t score = 0;
  std::int64_t createdMs = 0;  ///< ms since 1970 UTC: the name's first upload
  std::int64_t dateMs = 0;     ///< when its score was reached
};

class LeaderboardStore {
 public:
  virtual ~LeaderboardStore() = default;

  /// Applies one upload; durable when this returns.
  virtual UploadResult Upload(const UploadRequest& upload) = 0;
  /// What Upload would answer now (NameTaken, Kept, Created or Improved), read without a
  /// change, so a board that verifies can refuse a name or a slower time before its costly
  /// re-run. Upload decides again when it runs: the board may have changed in between.
  virtual UploadOutcome Preview(const UploadRequest& upload) = 0;
  /// The entry at `rank` (1-based, the fetch's order) with its stored run, from one snapshot.
  virtual EntryRun ReadRun(std::string_view publicKey, int rank) = 0;
  /// Version of the board, 0 when it does not exist. From memory.
  virtual std::int64_t BoardVersion(std::string_view publicKey) = 0;
  /// Every entry of the board with the version they belong to, from one snapshot.
  virtual BoardSnapshot ReadBoard(std::string_view publicKey) = 0;
  /// The `count` best entries and, when `name` (normalisation form C; empty = none) has an entry
  /// ranked below them, that entry after them, each with its rank, from one snapshot. Read from
  /// the rank index: `count` rows, one lookup of `name`, and its rank as a count over the index
  /// (no row read), so a board of a million answers as fast as the index can be counted.
  virtual BoardSnapshot ReadTop(std::string_view publicKey, std::size_t count,
                                std::string_view name) = 0;
  /// Removes the entry of exactly this name (normalisation form C); false when there is none.
  /// The name is free again afterwards. Durable when this returns.
  virtual bool RemoveName(std::string_view publicKey, std::string_view name) = 0;
  /// The `count` names most recently added to the board, newest first.
  virtual std::vector<NameRecord> RecentNames(std::string_view publicKey, std::size_t count) = 0;
  /// A consistent copy of everything the store holds, written to `file` while it keeps serving.
  virtual void Backup(const std::string& file) = 0;
  /// Random id made when the storage was created: part of the ETag, so two databases never
  /// answer each other's tags.
  virtual std::string instanceId() const = 0;
};

}  // namespace skyserver
