#pragma once
// The analytics queue: events numbered in logging order, kept in a JSON-lines file so that a
// restart finds the events no sink has taken yet.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "sdk/analytics/AnalyticsEvent.h"

namespace sky::sdk {

class EventQueue {
 public:
  struct Entry {
    std::uint64_t sequence = 0;
    AnalyticsEvent event;
    std::int64_t timeMs = 0;  ///< ms since 1970 (UTC) on the device's clock when it was logged
  };

  /// Events kept at most; past it the oldest are dropped (a sink that never takes anything must
  /// not fill the disk).
  static constexpr size_t kMaxEvents = 10000;

  /// Loads what an earlier run left in `file` (empty = memory only). A damaged line is skipped
  /// with a warning; the rest is kept.
  explicit EventQueue(std::string file = {});

  /// Appends the event to the file (flushed to disk) and the queue; returns its sequence number.
  /// `timeMs` 0 = now. The file keeps the time with the event ({event, params, time}).
  std::uint64_t Push(AnalyticsEvent event, std::int64_t timeMs = 0);
  /// Forgets every event up to and including `sequence`, and rewrites the file.
  void DropThrough(std::uint64_t sequence);

  const std::deque<Entry>& entries() const { return entries_; }
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const std::string& file() const { return file_; }

 private:
  void Load();
  void Rewrite() const;

  std::string file_;
  std::deque<Entry> entries_;
  std::uint64_t nextSequence_ = 1;
  bool warnedFull_ = false;
};

}  // namespace sky::sdk
