/*
 * Gathers formatted request lines in memory and has one detached thread write them out in batches.
 * Write appends to a shared pending string under a mutex; the thread swaps that string out and
 * writes it with the mutex released, so a slow output does not hold up callers. Flush and the
 * destructor signal the thread through one condition variable and wait on another, each with a
 * time limit. The shared state belongs to both the log object and the thread, so it lives until
 * the later of the two is done.
 */
#include "server/AccessLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include "server/BoardCache.h"

namespace skyserver {
namespace {

constexpr auto kWriteInterval = std::chrono::milliseconds(200);
constexpr auto kGiveUpAfter = std::chrono::seconds(2);
constexpr std::size_t kMaxLoggedPathBytes = 256;

// The limit counts input bytes, not output: one escaped byte becomes four characters, so a newline
// is written as \x0a. The backslash is escaped too, otherwise a client sending those four
// characters literally would look the same as a real newline.
void AppendPrintable(std::string& out, std::string_view text, std::size_t limit) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (std::size_t i = 0; i < text.size() && i < limit; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // Escaping keeps one request on one line whatever the client put in its path.
    if (byte <= 0x20 || byte >= 0x7F || byte == '\\') {
      out += "\\x";
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 15]);
    } else {
      out.push_back(static_cast<char>(byte));
    }
  }
  if (text.size() > limit) out += "...";
}

}  // namespace

// The mutex guards all fields but fd and ownsFile, which are set before the thread starts and then
// stay fixed. That is why WriteAll may use fd without the lock.
struct AccessLog::State {
  static constexpr std::size_t kMaxPendingBytes = 4 * 1024 * 1024;

  int fd = -1;  ///< written with write(2), not stdio: a stuck reader then holds no stdio lock
  bool ownsFile = false;
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable written;
  std::string pending;
  std::size_t dropped = 0;
  std::uint64_t flushesAsked = 0;
  std::uint64_t flushesDone = 0;
  bool stopping = false;
  bool finished = false;
  bool stuck = false;  ///< the last Flush timed out: the output does not take what is written

  ~State() {
    if (ownsFile) ::close(fd);
  }

  void WriteAll(std::string_view text) const {
    while (!text.empty()) {
      const ssize_t count = ::write(fd, text.data(), text.size());
      if (count < 0 && errno == EINTR) continue;
      // The rest of the batch is given up and not queued again.
      if (count <= 0) return;  // a full non-blocking pipe at shutdown, a closed reader, a full disk
      text.remove_prefix(static_cast<std::size_t>(count));
    }
  }

  void Run() {
    std::unique_lock lock(mutex);
    while (true) {
      // Write does not notify, so ordinary lines go out when this wait times out. A flush or a
      // stop ends it early.
      wake.wait_for(lock, kWriteInterval, [this] { return stopping || flushesAsked > flushesDone; });
      // Read under the same lock as the swap, so each flush counted here has its earlier lines in
      // this batch. With tickets 1 and 2 waiting, one pass answers both; a ticket taken during the
      // write stays above flushesDone and starts another pass.
      const std::uint64_t asked = flushesAsked;
      std::string batch;
      batch.swap(pending);
      const std::size_t lost = std::exchange(dropped, 0);
      // Sampled with the batch: if stopping is set during the write, the loop runs once more and
      // picks up lines added meanwhile.
      const bool last = stopping;
      lock.unlock();
      if (lost > 0) {
        WriteAll("skyhop-server: access log fell behind, " + std::to_string(lost) +
                 " lines dropped\n");
      }
      WriteAll(batch);
      lock.lock();
      flushesDone = asked;
      written.notify_all();
      if (last) break;
    }
    finished = true;
    written.notify_all();
  }
};

AccessLog::AccessLog(const std::string& target) {
  if (target.empty()) return;
  auto state = std::make_shared<State>();
  if (target == "-") {
    state->fd = STDOUT_FILENO;
  } else {
    state->fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0640);
    if (state->fd < 0) {
      throw std::runtime_error("cannot open access log " + target + ": " + std::strerror(errno));
    }
    // Set after the open succeeded, so ~State closes neither a failed descriptor nor stdout.
    state->ownsFile = true;
  }
  state_ = state;
  // The lambda's own copy of the pointer keeps the state alive if the destructor stops waiting.
  std::thread([state] { state->Run(); }).detach();
}

AccessLog::~AccessLog() {
  if (!state_) return;
  std::unique_lock lock(state_->mutex);
  state_->stopping = true;
  state_->wake.notify_all();
  // A reader that stopped reading stdout must not keep the server from stopping.
  if (state_->stuck) return;  // a Flush already waited in vain
  state_->written.wait_for(lock, kGiveUpAfter, [this] { return state_->finished; });
}

std::string AccessLog::FormatLine(const AccessRecord& record) {
  const auto sinceEpoch = record.start.time_since_epoch();
  const std::int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count();
  std::string line = FormatUtcIso8601(ms);  // "...T12:34:56Z": the milliseconds go before the Z
  line.pop_back();
  char fraction[8];
  // Adding 1000 keeps the remainder positive before 1970: -1 ms gives .999, which fits the seconds
  // FormatUtcIso8601 rounds down.
  std::snprintf(fraction, sizeof fraction, ".%03dZ", static_cast<int>(((ms % 1000) + 1000) % 1000));
  line += fraction;
  line.push_back(' ');
  AppendPrintable(line, record.remoteAddress.empty() ? "-" : record.remoteAddress, 64);
  line.push_back(' ');
  AppendPrintable(line, record.method.empty() ? "-" : record.method, 16);
  line.push_back(' ');
  AppendPrintable(line, record.path.empty() ? "-" : record.path, kMaxLoggedPathBytes);
  const double durationMs = std::chrono::duration<double, std::milli>(record.duration).count();
  char tail[48];
  std::snprintf(tail, sizeof tail, " %d %.3fms\n", record.status, durationMs);
  line += tail;
  return line;
}

void AccessLog::Write(const AccessRecord& record) {
  if (!state_) return;
  // Formatted before locking, to hold the mutex just for the append.
  const std::string line = FormatLine(record);
  std::lock_guard lock(state_->mutex);
  if (state_->pending.size() + line.size() > State::kMaxPendingBytes) {
    ++state_->dropped;
    return;
  }
  state_->pending += line;
}

void AccessLog::Flush() {
  if (!state_) return;
  std::unique_lock lock(state_->mutex);
  const std::uint64_t ticket = ++state_->flushesAsked;
  state_->wake.notify_all();
  // A later Flush that succeeds clears stuck again, and the destructor then waits as usual.
  state_->stuck = !state_->written.wait_for(
      lock, kGiveUpAfter, [&] { return state_->flushesDone >= ticket || state_->finished; });
}

}  // namespace skyserver
