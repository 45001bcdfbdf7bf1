#include "server/BoardCache.h"

#include <ctime>

#include <nlohmann/json.hpp>

namespace skyserver {

std::string FormatUtcIso8601(std::int64_t ms) {
  // Floor division so dates before 1970 still format to the second they fall in.
  std::int64_t seconds = ms / 1000;
  if (ms % 1000 < 0) --seconds;
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm utc{};
  if (gmtime_r(&time, &utc) == nullptr) return "1970-01-01T00:00:00Z";
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

std::string RenderBoardJson(const BoardSnapshot& snapshot) {
  nlohmann::json array = nlohmann::json::array();
  for (const StoredEntry& entry : snapshot.entries) {
    array.push_back({{"name", entry.name},
                     {"score", entry.score},
                     {"date", FormatUtcIso8601(entry.dateMs)},
                     {"rank", entry.rank}});
  }
  return array.dump();
}

std::shared_ptr<const std::string> BoardCache::Find(std::string_view publicKey,
                                                    std::int64_t version) {
  std::lock_guard lock(mutex_);
  const auto found = boards_.find(std::string(publicKey));
  if (found == boards_.end() || found->second.version != version) return nullptr;
  return found->second.body;
}

void BoardCache::Store(std::string_view publicKey, std::int64_t version,
                       std::shared_ptr<const std::string> body) {
  std::lock_guard lock(mutex_);
  Rendered& slot = boards_[std::string(publicKey)];
  // A slower reader may come back with an older version than the one already cached.
  if (slot.body && slot.version > version) return;
  if (slot.body) bytes_ -= slot.body->size();
  bytes_ += body->size();
  slot = {version, std::move(body)};
  if (bytes_ > maxBytes) {
    boards_.clear();
    bytes_ = 0;
  }
}

}  // namespace skyserver
