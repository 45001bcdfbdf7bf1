#pragma once
// The stores a server (or an operator command) works on, chosen by the database setting: a
// file path opens SQLite, a postgresql:// URL opens PostgreSQL. Both sets keep the guarantees
// of LeaderboardStore.h.
#include <memory>

#include "server/Database.h"
#include "server/EventStore.h"
#include "server/LeaderboardStore.h"
#include "server/PostgresConnection.h"

namespace skyserver {

struct StoreSet {
  // Declared first, so they are closed after the stores that use them.
  std::unique_ptr<Database> sqlite;        ///< set for a file path
  std::unique_ptr<PostgresPool> postgres;  ///< set for a postgresql:// URL
  std::unique_ptr<LeaderboardStore> boards;
  std::unique_ptr<EventStore> events;

  /// Opens (creates, migrates) the storage; throws with the reason, naming the file or URL.
  static StoreSet Open(const DatabaseSettings& settings);
};

}  // namespace skyserver
