#pragma once
// Analytics events in the server's SQLite file.
#include <cstdint>
#include <vector>

#include "server/Database.h"
#include "server/EventStore.h"

namespace skyserver {

class SqliteEventStore : public EventStore {
 public:
  /// Creates the table when the file is new.
  explicit SqliteEventStore(Database& database);

  void Append(const std::vector<AnalyticsEvent>& events, std::int64_t receivedMs) override;
  std::int64_t Count() override;

 private:
  Database& database_;
};

}  // namespace skyserver
