#include "server/BoardCache.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "server/Validation.h"

namespace skyserver {
namespace {

/// Appends a JSON string literal. Names are checked UTF-8 without control characters, so only
/// quotes and backslashes need escaping; controls are still escaped should the database hold
/// one, and text that is not UTF-8 goes through the JSON library's replacement.
void AppendJsonString(std::string& out, const std::string& text) {
  if (CountUtf8CodePoints(text) < 0) {
    out += nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return;
  }
  out.push_back('"');
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out.push_back(c);
    }
  }
  out.push_back('"');
}

}  // namespace

std::string FormatUtcIso8601(std::int64_t ms) {
  // Floor division so dates before 1970 still format to the second they fall in.
  std::int64_t seconds = ms / 1000;
  if (ms % 1000 < 0) --seconds;
  std::int64_t days = seconds / 86400;
  std::int64_t secondOfDay = seconds % 86400;
  if (secondOfDay < 0) secondOfDay += 86400, --days;
  // Days since 1970-01-01 to a proleptic Gregorian date (H. Hinnant's civil_from_days).
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t dayOfEra = z - era * 146097;
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  const std::int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
  const std::int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
  const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  if (year < 0 || year > 9999) return year < 0 ? "0000-01-01T00:00:00Z" : "9999-12-31T23:59:59Z";
  std::string text = "0000-00-00T00:00:00Z";
  const auto put = [&text](std::size_t at, std::int64_t value, int digits) {
    for (int i = digits - 1; i >= 0; --i, value /= 10) {
      text[at + i] = static_cast<char>('0' + value % 10);
    }
  };
  put(0, year, 4);
  put(5, month, 2);
  put(8, day, 2);
  put(11, secondOfDay / 3600, 2);
  put(14, secondOfDay / 60 % 60, 2);
  put(17, secondOfDay % 60, 2);
  return text;
}

std::string RenderBoardJson(const BoardSnapshot& snapshot) {
  // Written by hand rather than through a JSON tree: a 1,000-entry board renders in a tenth of
  // the time, and the server renders again after every change of a popular board.
  std::string out;
  out.reserve(snapshot.entries.size() * 80 + 2);
  out.push_back('[');
  for (const StoredEntry& entry : snapshot.entries) {
    if (out.size() > 1) out.push_back(',');
    out += "{\"name\":";
    AppendJsonString(out, entry.name);
    out += ",\"score\":";
    out += std::to_string(entry.score);
    out += ",\"date\":\"";
    out += FormatUtcIso8601(entry.dateMs);
    out += "\",\"rank\":";
    out += std::to_string(entry.rank);
    out.push_back('}');
  }
  out.push_back(']');
  return out;
}

std::size_t BoardCache::Cost(std::string_view publicKey, const Rendered& rendered) {
  // A flood of fetches for boards nobody uses still costs a slot each, body or not.
  constexpr std::size_t kSlotOverhead = 128;
  return publicKey.size() + (rendered.body ? rendered.body->size() : 0) + kSlotOverhead;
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
  auto [slot, added] = boards_.try_emplace(std::string(publicKey));
  // A slower reader may come back with an older version than the one already cached.
  if (!added && slot->second.version > version) return;
  if (!added) bytes_ -= Cost(publicKey, slot->second);
  slot->second = {version, std::move(body)};
  bytes_ += Cost(publicKey, slot->second);
  if (bytes_ > maxBytes) {
    boards_.clear();
    bytes_ = 0;
  }
}

}  // namespace skyserver
