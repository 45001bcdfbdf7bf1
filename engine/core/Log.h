#pragma once
// Engine log: information / warning / error lines delivered to pluggable sinks.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sky {

enum class LogLevel { Info, Warning, Error };
const char* ToString(LogLevel level);

class Log {
 public:
  using Sink = std::function<void(LogLevel, std::string_view)>;
  using SinkId = int;

  static void Info(std::string_view text) { Write(LogLevel::Info, text); }
  static void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
  static void Error(std::string_view text) { Write(LogLevel::Error, text); }
  static void Write(LogLevel level, std::string_view text);

  static SinkId AddSink(Sink sink);
  static void RemoveSink(SinkId id);
  /// Writes warnings and errors to stderr (on by default; the simulator and tests turn it off).
  static void SetStderr(bool on);
};

/// Collects every line while it lives; for tests.
class MemoryLog {
 public:
  struct Line {
    LogLevel level;
    std::string text;
  };
  MemoryLog();
  ~MemoryLog();
  MemoryLog(const MemoryLog&) = delete;
  MemoryLog& operator=(const MemoryLog&) = delete;

  const std::vector<Line>& lines() const { return lines_; }
  int Count(LogLevel level) const;
  bool Contains(std::string_view fragment) const;
  void Clear() { lines_.clear(); }

 private:
  std::vector<Line> lines_;
  Log::SinkId id_;
};

}  // namespace sky
