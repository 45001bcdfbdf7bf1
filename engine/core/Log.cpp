/*
 * Writes warnings and errors to stderr unless that is turned off, then passes lines of every level
 * to the sinks in the order they were added. All callers share one set of sinks; a MemoryLog is a
 * sink for as long as it lives.
 */
#include "engine/core/Log.h"

#include <cstdio>
#include <utility>

namespace sky {

namespace {
struct Sinks {
  std::vector<std::pair<Log::SinkId, Log::Sink>> list;
  Log::SinkId next = 1;
  bool toStderr = true;
};
Sinks& sinks() {
  // Built on first use, so logging also works while other globals are being initialised.
  static Sinks s;
  return s;
}
}  // namespace

const char* ToString(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "info";
}

void Log::Write(LogLevel level, std::string_view text) {
  Sinks& s = sinks();
  if (s.toStderr && level != LogLevel::Info) {
    // The explicit length is needed because a string_view need not end in a null character.
    std::fprintf(stderr, "[%s] %.*s\n", ToString(level), static_cast<int>(text.size()), text.data());
  }
  // Copy: a sink may add or remove sinks while it runs.
  const auto list = s.list;
  for (const auto& [id, sink] : list) sink(level, text);
}

Log::SinkId Log::AddSink(Sink sink) {
  Sinks& s = sinks();
  s.list.emplace_back(s.next, std::move(sink));
  return s.next++;
}

void Log::RemoveSink(SinkId id) {
  auto& list = sinks().list;
  std::erase_if(list, [id](const auto& p) { return p.first == id; });
}

void Log::SetStderr(bool on) { sinks().toStderr = on; }

MemoryLog::MemoryLog() {
  // The sink holds this object's address, so the destructor must remove it.
  id_ = Log::AddSink([this](LogLevel level, std::string_view text) { lines_.push_back({level, std::string(text)}); });
}
MemoryLog::~MemoryLog() { Log::RemoveSink(id_); }

int MemoryLog::Count(LogLevel level) const {
  int n = 0;
  for (const auto& l : lines_) n += l.level == level ? 1 : 0;
  return n;
}

bool MemoryLog::Contains(std::string_view fragment) const {
  for (const auto& l : lines_)
    if (l.text.find(fragment) != std::string::npos) return true;
  return false;
}

}  // namespace sky
