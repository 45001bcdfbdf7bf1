#pragma once
// Analytics events in PostgreSQL. The table is made by the schema migration of
// PostgresLeaderboardStore, which the server opens first.
#include <cstdint>
#include <vector>

#include "server/EventStore.h"
#include "server/PostgresConnection.h"

namespace skyserver {

class PostgresEventStore : public EventStore {
 public:
  explicit PostgresEventStore(PostgresPool& pool) : pool_(pool) {}

  void Append(const std::vector<AnalyticsEvent>& events, std::int64_t receivedMs) override;
  std::int64_t Count() override;

 private:
  PostgresPool& pool_;
};

}  // namespace skyserver
