#include "server/AccessLog.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "server/BoardCache.h"

namespace skyserver {
namespace {

constexpr auto kWriteInterval = std::chrono::milliseconds(200);
constexpr std::size_t kMaxLoggedPathBytes = 256;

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

AccessLog::AccessLog(const std::string& target) {
  if (target.empty()) return;
  if (target == "-") {
    out_ = stdout;
  } else {
    out_ = std::fopen(target.c_str(), "a");
    if (out_ == nullptr) {
      throw std::runtime_error("cannot open access log " + target + ": " + std::strerror(errno));
    }
    ownsFile_ = true;
  }
  writer_ = std::thread([this] { RunWriter(); });
}

AccessLog::~AccessLog() {
  if (out_ == nullptr) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  writer_.join();
  Flush();
  if (ownsFile_) std::fclose(out_);
}

std::string AccessLog::FormatLine(const AccessRecord& record) {
  const auto sinceEpoch = record.start.time_since_epoch();
  const std::int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count();
  std::string line = FormatUtcIso8601(ms);  // "...T12:34:56Z": the milliseconds go before the Z
  line.pop_back();
  char fraction[8];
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
  if (out_ == nullptr) return;
  const std::string line = FormatLine(record);
  std::lock_guard lock(mutex_);
  if (pending_.size() + line.size() > kMaxPendingBytes) {
    ++dropped_;
    return;
  }
  pending_ += line;
}

void AccessLog::WritePending(std::unique_lock<std::mutex>& lock) {
  std::string batch;
  batch.swap(pending_);
  const std::size_t dropped = std::exchange(dropped_, 0);
  lock.unlock();
  {
    std::lock_guard write(writeMutex_);
    if (dropped > 0) {
      std::fprintf(out_, "skyhop-server: access log fell behind, %zu lines dropped\n", dropped);
    }
    std::fwrite(batch.data(), 1, batch.size(), out_);
    std::fflush(out_);
  }
  lock.lock();
}

void AccessLog::Flush() {
  if (out_ == nullptr) return;
  std::unique_lock lock(mutex_);
  WritePending(lock);
}

void AccessLog::RunWriter() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    wake_.wait_for(lock, kWriteInterval, [this] { return stopping_; });
    if (!pending_.empty() || dropped_ > 0) WritePending(lock);
  }
}

}  // namespace skyserver
