/*
 * Stores analytics events as rows of one SQLite table and counts them. The constructor creates the
 * table, so Append and Count can rely on it, and a batch goes through a single Database::Write
 * call.
 */
#include "server/SqliteEventStore.h"

#include <nlohmann/json.hpp>

namespace skyserver {

SqliteEventStore::SqliteEventStore(Database& database) : database_(database) {
  database_.Write([](SqliteConnection& db) {
    db.Exec(
        "CREATE TABLE IF NOT EXISTS events ("
        "  id INTEGER PRIMARY KEY,"
        "  received_ms INTEGER NOT NULL,"
        "  device_time_ms INTEGER NOT NULL,"
        "  name TEXT NOT NULL,"
        "  params TEXT NOT NULL)");  // JSON object of name -> integer
  });
}

void SqliteEventStore::Append(const std::vector<AnalyticsEvent>& events, std::int64_t receivedMs) {
  database_.Write([&](SqliteConnection& db) {
    for (const AnalyticsEvent& event : events) {
      const std::string params = nlohmann::json(event.params).dump();
      // Fetched anew for every event: the end of the loop body resets the cached statement before
      // its next use.
      auto insert = db.Query(
          "INSERT INTO events (received_ms, device_time_ms, name, params) VALUES (?1, ?2, ?3, ?4)");
      insert.Bind(1, receivedMs).Bind(2, event.deviceTimeMs).BindText(3, event.name);
      insert.BindText(4, params);
      insert.Step();
    }
  });
}

std::int64_t SqliteEventStore::Count() {
  std::int64_t count = 0;
  database_.Read([&](SqliteConnection& db) {
    auto select = db.Query("SELECT COUNT(*) FROM events");
    // COUNT(*) yields a row even for an empty table, holding 0.
    if (select.Step()) count = select.Int(0);
  });
  return count;
}

}  // namespace skyserver
