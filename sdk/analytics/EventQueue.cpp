/*
 * Keeps undelivered events in memory and, when a file is named, mirrors them there one JSON line
 * each. Push appends a single line, while dropping events rewrites the whole file. Construction
 * reads the file back and numbers the events afresh from 1, so sequence numbers hold only within
 * one run. File errors are logged and do not stop the queue, which goes on from memory.
 */
#include "sdk/analytics/EventQueue.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <sstream>

#include "engine/core/Log.h"
#include "engine/prefs/DurableFile.h"

namespace sky::sdk {

namespace {
/// A queue file larger than this is not an analytics queue; it is left alone.
constexpr std::size_t kMaxQueueFileBytes = 16u << 20;

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

/// One line of the file: the event's JSON with the time it was logged.
std::string LineOf(const AnalyticsEvent& event, std::int64_t timeMs) {
  nlohmann::json j = ToJson(event);
  // The time sits beside "event" and "params"; FromJson ignores it and Load reads it separately.
  j["time"] = timeMs;
  return j.dump();
}

bool AppendLine(const std::string& file, const std::string& line, std::string& error) {
  // O_APPEND puts each write at the current end of the file, and mode 0600 keeps a newly created
  // file to its owner.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  const std::string data = line + "\n";
  size_t written = 0;
  // write may take only part of the data, so the loop goes on from the first unwritten byte; an
  // interrupted call is simply repeated.
  while (written < data.size()) {
    const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = std::strerror(errno);
      ::close(fd);
      return false;
    }
    written += static_cast<size_t>(n);
  }
  // The event counts as queued only once it is on disk.
  const bool synced = ::fsync(fd) == 0;
  if (!synced) error = std::strerror(errno);
  ::close(fd);
  return synced;
}
}  // namespace

EventQueue::EventQueue(std::string file) : file_(std::move(file)) { Load(); }

void EventQueue::Load() {
  if (file_.empty()) return;
  const DurableFile::ReadResult read = DurableFile::Read(file_, kMaxQueueFileBytes);
  if (read.status == DurableFile::ReadStatus::Missing) return;
  if (read.status != DurableFile::ReadStatus::Ok) {
    Log::Warning("Analytics: queue file " + file_ + " not read: " + read.error);
    return;
  }
  std::istringstream lines(read.data);
  std::string line;
  int lineNumber = 0;
  int damaged = 0;
  while (std::getline(lines, line)) {
    ++lineNumber;
    if (line.empty()) continue;
    const nlohmann::json j = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
    AnalyticsEvent event;
    if (j.is_discarded() || !FromJson(j, event)) {
      ++damaged;  // a line cut short by a crash mid-append, or not ours
      continue;
    }
    // Lines written before times were kept count as logged now.
    const auto time = j.find("time");
    const std::int64_t timeMs = time != j.end() && time->is_number_integer() ? time->get<std::int64_t>() : NowMs();
    entries_.push_back({nextSequence_++, std::move(event), timeMs});
  }
  if (damaged > 0) {
    Log::Warning("Analytics: queue file " + file_ + ": skipped " + std::to_string(damaged) + " damaged line(s)");
    // Clears the damaged text from the file. Without this, a last line cut off before its newline
    // would run together with the next appended event and spoil that one too.
    Rewrite();
  }
}

std::uint64_t EventQueue::Push(AnalyticsEvent event, std::int64_t timeMs) {
  const std::uint64_t sequence = nextSequence_++;
  if (timeMs == 0) timeMs = NowMs();
  if (!file_.empty()) {
    std::string error;
    if (!AppendLine(file_, LineOf(event, timeMs), error))
      Log::Warning("Analytics: queue file " + file_ + " not written: " + error);
  }
  // The event is queued even when the append failed; the next successful Rewrite then brings it
  // into the file.
  entries_.push_back({sequence, std::move(event), timeMs});
  if (entries_.size() > kMaxEvents) {
    if (!warnedFull_)
      Log::Warning("Analytics: more than " + std::to_string(kMaxEvents) + " events wait for delivery; the oldest are dropped");
    warnedFull_ = true;
    while (entries_.size() > kMaxEvents) entries_.pop_front();
    // The append has already added the new line, so the dropped events leave the file only through
    // a rewrite. At the limit this happens on each Push: 10001 entries become 10000.
    Rewrite();
  }
  return sequence;
}

// Entries stand in ascending sequence, so removing from the front is enough. With entries 4, 5 and
// 6, a sequence of 5 leaves 6; a sequence below 4 changes nothing and spares the rewrite.
void EventQueue::DropThrough(std::uint64_t sequence) {
  const size_t before = entries_.size();
  while (!entries_.empty() && entries_.front().sequence <= sequence) entries_.pop_front();
  if (entries_.size() != before) Rewrite();
}

void EventQueue::Rewrite() const {
  if (file_.empty()) return;
  std::string data;
  for (const Entry& e : entries_) data += LineOf(e.event, e.timeMs) + "\n";
  const std::string error = DurableFile::Replace(file_, data);
  if (!error.empty()) Log::Warning("Analytics: queue file " + file_ + " not rewritten: " + error);
}

}  // namespace sky::sdk
