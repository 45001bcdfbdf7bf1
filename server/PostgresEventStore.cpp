/*
 * Writes batches of analytics events to the events table and counts them, with every call running
 * as a transaction on the shared pool.
 */
#include "server/PostgresEventStore.h"

#include <nlohmann/json.hpp>

namespace skyserver {

// A batch is stored whole or not at all: one failing insert rolls back the others.
void PostgresEventStore::Append(const std::vector<AnalyticsEvent>& events, std::int64_t receivedMs) {
  pool_.Transaction([&](PostgresConnection& db) {
    for (const AnalyticsEvent& event : events) {
      db.Run("INSERT INTO events (received_ms, device_time_ms, name, params) VALUES ($1, $2, $3, $4)",
             {PgParam::Int(receivedMs), PgParam::Int(event.deviceTimeMs), PgParam::Text(event.name),
              PgParam::Text(nlohmann::json(event.params).dump())});
    }
  });
}

std::int64_t PostgresEventStore::Count() {
  std::int64_t count = 0;
  pool_.Transaction([&](PostgresConnection& db) { count = db.Run("SELECT COUNT(*) FROM events").Int(0, 0); });
  return count;
}

}  // namespace skyserver
