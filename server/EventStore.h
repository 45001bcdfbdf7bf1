#pragma once
// Analytics events as they arrive, one row each, for later analysis; one interface for every
// storage back end.
#include <cstdint>
#include <vector>

#include "server/Validation.h"

namespace skyserver {

class EventStore {
 public:
  virtual ~EventStore() = default;
  /// Stores a validated batch in one transaction: all events or none; durable on return.
  virtual void Append(const std::vector<AnalyticsEvent>& events, std::int64_t receivedMs) = 0;
  /// Number of stored events (for tests and the operator).
  virtual std::int64_t Count() = 0;
};

}  // namespace skyserver
