/*
 * Opens one database handle, PostgreSQL or SQLite by the form of the setting, and builds both
 * stores on it.
 */
#include "server/StoreSet.h"

#include "server/PostgresEventStore.h"
#include "server/PostgresLeaderboardStore.h"
#include "server/SqliteEventStore.h"
#include "server/SqliteLeaderboardStore.h"

namespace skyserver {

StoreSet StoreSet::Open(const DatabaseSettings& settings) {
  StoreSet stores;
  if (IsPostgresUrl(settings.path)) {
    stores.postgres = std::make_unique<PostgresPool>(settings.path);
    stores.boards = std::make_unique<PostgresLeaderboardStore>(*stores.postgres);
    stores.events = std::make_unique<PostgresEventStore>(*stores.postgres);
    return stores;
  }
  // SqliteLeaderboardStore keeps a reference to this Database, which lives on the heap, so the
  // reference stays good when the set is moved.
  stores.sqlite = std::make_unique<Database>(settings);
  stores.boards = std::make_unique<SqliteLeaderboardStore>(*stores.sqlite);
  stores.events = std::make_unique<SqliteEventStore>(*stores.sqlite);
  return stores;
}

}  // namespace skyserver
