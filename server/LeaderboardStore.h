#pragma once
// Boards and their entries: one entry per name per board holding the name's lowest score, the
// name owned by the device that first uploaded it. Every board carries a version that grows on
// each change, which is what the fetch's ETag is made of.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "server/Database.h"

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
  Created,    ///< first entry under this name
  Improved,   ///< lower score than the stored one; stored
  Kept,       ///< not lower; the stored score stays
  NameTaken,  ///< the name belongs to another device; nothing changed
};
const char* ToString(UploadOutcome outcome);

struct UploadResult {
  UploadOutcome outcome = UploadOutcome::Kept;
  std::int64_t bestScore = 0;  ///< the name's stored score after the upload (not for NameTaken)
};

class LeaderboardStore {
 public:
  /// Creates the tables when the file is new.
  explicit LeaderboardStore(Database& database);

  /// Applies one validated upload in its own transaction; committed when this returns.
  UploadResult Upload(std::string_view publicKey, std::string_view name, std::int64_t score,
                      std::string_view deviceSecret, std::int64_t nowMs);
  /// Version of the board, 0 when it does not exist. One indexed lookup.
  std::int64_t BoardVersion(std::string_view publicKey);
  /// Every entry of the board with the version they belong to, from one snapshot.
  BoardSnapshot ReadBoard(std::string_view publicKey);

 private:
  Database& database_;
};

}  // namespace skyserver
