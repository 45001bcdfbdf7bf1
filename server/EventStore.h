#pragma once
// Analytics events as they arrive, one row each, for later analysis.
#include <cstdint>
#include <vector>

#include "server/Database.h"
#include "server/Validation.h"

namespace skyserver {

class EventStore {
 public:
  /// Creates the table when the file is new.
  explicit EventStore(Database& database);

  /// Stores a validated batch in one transaction: all events or none.
  void Append(const std::vector<AnalyticsEvent>& events, std::int64_t receivedMs);
  /// Number of stored events (for tests and the operator).
  std::int64_t Count();

 private:
  Database& database_;
};

}  // namespace skyserver
