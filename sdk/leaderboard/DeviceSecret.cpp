#include "sdk/leaderboard/DeviceSecret.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "engine/prefs/DurableFile.h"

namespace sky::sdk {

namespace {
constexpr size_t kMaxFileBytes = 1024;

/// Writes the file through a temporary that is created readable by the user only, so the secret
/// is never on disk with wider permissions. Empty on success, else the reason.
std::string WritePrivate(const std::string& file, const std::string& data) {
  const std::string temporary = file + ".tmp-secret";
  ::unlink(temporary.c_str());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) return temporary + ": " + std::strerror(errno);
  const bool written = ::write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size()) && ::fsync(fd) == 0;
  const std::string reason = written ? std::string() : std::string(std::strerror(errno));
  ::close(fd);
  if (!written || std::rename(temporary.c_str(), file.c_str()) != 0) {
    const std::string why = written ? std::string(std::strerror(errno)) : reason;
    ::unlink(temporary.c_str());
    return file + ": " + why;
  }
  return {};
}
}  // namespace

std::string DeviceSecret::Generate() {
  std::random_device random;  // the system's random source, not a seeded engine
  static const char* kHex = "0123456789abcdef";
  std::string secret;
  secret.reserve(kBytes * 2);
  for (size_t i = 0; i < kBytes; ++i) {
    const unsigned byte = random() & 0xFFu;
    secret += kHex[byte >> 4];
    secret += kHex[byte & 0xFu];
  }
  return secret;
}

bool DeviceSecret::LooksValid(const std::string& secret) {
  if (secret.size() != kBytes * 2) return false;
  for (char c : secret)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::string DeviceSecret::LoadOrCreate(const std::string& file, std::string& error) {
  const DurableFile::ReadResult read = DurableFile::Read(file, kMaxFileBytes);
  if (read.status == DurableFile::ReadStatus::Ok) {
    std::string stored = read.data;
    while (!stored.empty() && (stored.back() == '\n' || stored.back() == '\r')) stored.pop_back();
    if (LooksValid(stored)) return stored;
  }
  std::string secret = Generate();
  error = WritePrivate(file, secret + "\n");
  if (!error.empty()) return {};
  return secret;
}

}  // namespace sky::sdk
