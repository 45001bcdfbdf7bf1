/*
 * Answers leaderboard requests from a vector of entries in memory, with an optional JSON file
 * behind it. Open replaces the board with what Parse makes of the file and remembers the path;
 * after that, an Upload that changes the board rewrites the whole file through Save. Until an Open
 * succeeds the path is empty and Save writes nothing. Ghosts sit in a separate map by rank, filled
 * by KeepGhost and read by FetchGhost, and are not written to the file. One mutex guards the
 * entries, the path and the ghosts.
 */
#include "sdk/leaderboard/FileLeaderboardBackend.h"

#include <chrono>
#include <limits>

#include <nlohmann/json.hpp>

#include "engine/prefs/DurableFile.h"
#include "sdk/leaderboard/PlayerNameRule.h"

namespace sky::sdk {

namespace {
// The server's own limit, so that what the file board accepts the real one accepts too.
constexpr int kMaxScore = 2'000'000'000;
/// A board file larger than this is refused rather than read.
constexpr size_t kMaxFileBytes = 8u << 20;

std::int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}
}  // namespace

FileLeaderboardBackend::FileLeaderboardBackend(std::vector<LeaderboardEntry> entries) : entries_(std::move(entries)) {}

// Collects into a local vector and moves it to `out` only at the end, so a failure at the tenth
// entry leaves the caller's vector as it was.
bool FileLeaderboardBackend::Parse(const std::string& text, const std::string& source,
                                   std::vector<LeaderboardEntry>& out, std::string& error) {
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {  // a syntax error, or a number beyond any range
    error = source + ": not valid JSON (" + e.what() + "); expected an array of {\"name\", \"score\"}";
    return false;
  }
  if (!j.is_array()) {
    error = source + ": at the top: found " + std::string(j.type_name()) + ", expected an array of {\"name\", \"score\"}";
    return false;
  }
  std::vector<LeaderboardEntry> entries;
  for (size_t i = 0; i < j.size(); ++i) {
    const nlohmann::json& e = j[i];
    const std::string at = source + ": [" + std::to_string(i) + "]";
    if (!e.is_object()) {
      error = at + ": found " + std::string(e.type_name()) + ", expected an object {\"name\", \"score\"}";
      return false;
    }
    // The contains test must come first: operator[] on a const object is undefined for a key that
    // is absent.
    if (!e.contains("name") || !e["name"].is_string()) {
      error = at + ".name: expected a string";
      return false;
    }
    if (!e.contains("score") || !e["score"].is_number_integer()) {
      error = at + ".score: expected an integer number of seconds";
      return false;
    }
    const std::int64_t score = e["score"].get<std::int64_t>();
    if (score < std::numeric_limits<int>::min() || score > std::numeric_limits<int>::max()) {
      error = at + ".score: " + std::to_string(score) + " is outside the 32-bit range";
      return false;
    }
    LeaderboardEntry entry;
    entry.username = e["name"].get<std::string>();
    entry.score = static_cast<int>(score);
    // The date is optional: one that is absent or not an integer is passed over, and the entry is
    // still taken.
    if (e.contains("date") && e["date"].is_number_integer()) entry.date = e["date"].get<std::int64_t>();
    entries.push_back(std::move(entry));
  }
  out = std::move(entries);
  return true;
}

// A missing file gives an empty board, while another read failure or bad content returns before
// the lock, leaving the old entries and path in use.
bool FileLeaderboardBackend::Open(const std::string& path, std::string& error) {
  const DurableFile::ReadResult read = DurableFile::Read(path, kMaxFileBytes);
  std::vector<LeaderboardEntry> entries;
  if (read.status == DurableFile::ReadStatus::Ok) {
    if (!Parse(read.data, path, entries, error)) return false;
  } else if (read.status != DurableFile::ReadStatus::Missing) {
    error = path + ": " + read.error;
    return false;
  }
  std::lock_guard lock(mutex_);
  entries_ = std::move(entries);
  path_ = path;
  return true;
}

// Hands out the whole board in stored order, whatever the key or query. The ranks are cleared on
// the copy, not on the stored entries.
LeaderboardFetchResult FileLeaderboardBackend::Fetch(const std::string& /*publicKey*/, const LeaderboardQuery& /*query*/) {
  std::lock_guard lock(mutex_);
  LeaderboardFetchResult result;
  result.ok = true;
  result.entries = entries_;
  for (size_t i = 0; i < result.entries.size(); ++i) result.entries[i].rank = 0;
  return result;
}

LeaderboardUploadResult FileLeaderboardBackend::Upload(const LeaderboardUpload& upload) {
  LeaderboardUploadResult result;
  if (std::string why = CheckPlayerName(upload.username); !why.empty()) {
    result.error = why;
    result.nameRefused = true;
    result.refusal.reason = why;
    return result;
  }
  if (upload.score < 0 || upload.score > kMaxScore) {
    result.error = "score must be 0 to " + std::to_string(kMaxScore);
    return result;
  }
  // Held from the search through Save, so that two uploads cannot both add the same name and the
  // file is written from the board just changed.
  std::lock_guard lock(mutex_);
  LeaderboardEntry* existing = nullptr;
  for (LeaderboardEntry& e : entries_)
    if (e.username == upload.username) {
      existing = &e;
      break;
    }
  if (!existing) {
    LeaderboardEntry e;
    e.username = upload.username;
    e.score = upload.score;
    e.extra = upload.extra;
    e.date = NowSeconds();
    entries_.push_back(std::move(e));
  } else if (upload.score < existing->score) {
    existing->score = upload.score;
    existing->extra = upload.extra;
    existing->date = NowSeconds();
  } else {
    result.ok = true;  // not better: the stored best stays, as on the server
    return result;
  }
  result.ok = Save(result.error);
  result.transient = !result.ok;  // a disk that was full or read-only may take it later
  return result;
}

// The caller must already hold mutex_; locking it here again would deadlock, as std::mutex is not
// recursive. Only name and score are written.
bool FileLeaderboardBackend::Save(std::string& error) const {
  if (path_.empty()) return true;
  nlohmann::json out = nlohmann::json::array();
  for (const LeaderboardEntry& e : entries_) out.push_back({{"name", e.username}, {"score", e.score}});
  error = DurableFile::Replace(path_, out.dump(2) + "\n");
  return error.empty();
}

std::vector<LeaderboardEntry> FileLeaderboardBackend::entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

void FileLeaderboardBackend::KeepGhost(int rank, nlohmann::json track) {
  std::lock_guard lock(mutex_);
  ghosts_[rank] = std::move(track);
}

bool FileLeaderboardBackend::servesGhosts() const {
  std::lock_guard lock(mutex_);
  return !ghosts_.empty();
}

LeaderboardGhostResult FileLeaderboardBackend::FetchGhost(const std::string& /*publicKey*/, int rank) {
  std::lock_guard lock(mutex_);
  LeaderboardGhostResult result;
  const auto it = ghosts_.find(rank);
  if (it == ghosts_.end()) {
    result.error = "no ghost for rank " + std::to_string(rank);
    return result;
  }
  result.ok = true;
  result.track = it->second;
  // The size of the track's compact JSON text, since nothing was transferred that could be
  // counted.
  result.bytes = it->second.dump().size();
  return result;
}

}  // namespace sky::sdk
