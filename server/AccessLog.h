#pragma once
// One line per answered request: time, client address, method, path, status and duration.
// Never the body, the query or any header, so a device secret cannot end up in the log.
// Lines are gathered in memory and written by a thread of their own every 200 ms, so a request
// never waits for the disk or a slow reader of stdout; past 4 MB of unwritten lines new ones are
// counted as dropped instead of growing without bound, and a reader that stopped reading delays
// shutdown by 2 s at most.
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace skyserver {

struct AccessRecord {
  std::chrono::system_clock::time_point start;  ///< when the request's header arrived
  std::string_view remoteAddress;
  std::string_view method;
  std::string_view path;  ///< as decoded for the router; bytes outside printable ASCII escaped
  int status = 0;
  std::chrono::steady_clock::duration duration{};  ///< header in to answer ready to send
};

class AccessLog {
 public:
  /// target "-" writes to stdout, "" logs nothing, anything else is a file appended to.
  /// Throws std::runtime_error when the file cannot be opened.
  explicit AccessLog(const std::string& target);
  ~AccessLog();
  AccessLog(const AccessLog&) = delete;
  AccessLog& operator=(const AccessLog&) = delete;

  bool enabled() const { return state_ != nullptr; }
  void Write(const AccessRecord& record);
  /// Waits (at most 2 s) until everything gathered so far is written.
  void Flush();

  /// e.g. 2026-05-01T12:34:56.789Z 127.0.0.1 GET /v1/events 200 0.412ms
  static std::string FormatLine(const AccessRecord& record);

 private:
  struct State;  ///< shared with the writer thread, which may outlive a stuck shutdown
  std::shared_ptr<State> state_;
};

}  // namespace skyserver
