#include "sdk/leaderboard/DeviceSecret.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <system_error>

#include "engine/prefs/DurableFile.h"

namespace sky::sdk {

namespace {
constexpr size_t kMaxFileBytes = 1024;
constexpr const char* kHexDigits = "0123456789abcdef";
/// Creating the file races with other processes of the same user; each lost race rereads.
constexpr int kCreateAttempts = 3;

/// The kernel's random source (the urandom pool, once it is seeded); false when unavailable.
bool SystemRandom(unsigned char* out, size_t size) {
  size_t filled = 0;
  while (filled < size) {
    const ssize_t n = ::getrandom(out + filled, size - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    filled += static_cast<size_t>(n);
  }
  return true;
}

/// The kernel's source, or the C++ library's view of the same system source when the call is
/// not available; never a seeded engine.
void RandomBytes(unsigned char* out, size_t size) {
  if (SystemRandom(out, size)) return;
  std::random_device random;
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<unsigned char>(random() & 0xFFu);
}

std::string Hex(const unsigned char* bytes, size_t size) {
  std::string text;
  text.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    text += kHexDigits[bytes[i] >> 4];
    text += kHexDigits[bytes[i] & 0xFu];
  }
  return text;
}

std::string Reason(const std::string& file, int error) { return file + ": " + std::strerror(error); }

void SyncFolderOf(const std::string& file) {
  const std::filesystem::path folder = std::filesystem::path(file).parent_path();
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

/// A temporary file next to `file` with a name nobody else uses, created readable and writable
/// by the user only, so the secret is never on disk with wider permissions.
int CreatePrivateTemporary(const std::string& file, std::string& temporary) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    unsigned char tag[6];
    RandomBytes(tag, sizeof tag);
    temporary = file + ".tmp-secret-" + Hex(tag, sizeof tag);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

enum class Placed { Ok, AlreadyThere, Failed };

/// Puts `data` at `file` in one step, through a private temporary. An existing file is left
/// alone (another process created the secret first: AlreadyThere).
Placed PlacePrivate(const std::string& file, const std::string& data, std::string& error) {
  std::error_code ignored;
  const std::filesystem::path folder = std::filesystem::path(file).parent_path();
  if (!folder.empty()) std::filesystem::create_directories(folder, ignored);

  std::string temporary;
  const int fd = CreatePrivateTemporary(file, temporary);
  if (fd < 0) {
    error = Reason(file + ".tmp-secret-*", errno);
    return Placed::Failed;
  }
  size_t written = 0;
  while (written < data.size()) {
    const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  const bool durable = written == data.size() && ::fsync(fd) == 0;
  const int writeError = errno;
  ::close(fd);
  if (!durable) {
    ::unlink(temporary.c_str());
    error = Reason(temporary, writeError);
    return Placed::Failed;
  }

  Placed placed = Placed::Ok;
  if (::link(temporary.c_str(), file.c_str()) != 0) {
    // link() creates the name only if nobody has it, with the whole secret already inside.
    const int linkError = errno;
    if (linkError == EEXIST) {
      placed = Placed::AlreadyThere;
    } else if ((linkError == EPERM || linkError == EOPNOTSUPP || linkError == ENOSYS) &&
               std::rename(temporary.c_str(), file.c_str()) == 0) {
      placed = Placed::Ok;  // a file system without hard links: a plain atomic rename
    } else {
      error = Reason(file, linkError);
      placed = Placed::Failed;
    }
  }
  ::unlink(temporary.c_str());  // after a rename the name is already gone
  if (placed == Placed::Ok) SyncFolderOf(file);
  return placed;
}

/// Moves a file that is not a secret out of the way under a name that says what it was; the
/// new name, or empty with `error` set when it cannot be moved (then it stays where it is).
std::string SetAside(const std::string& file, std::string& error) {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  std::string aside = file + ".invalid-" + stamp;
  for (int attempt = 0; attempt < 8; ++attempt) {
    // link() refuses an existing name, so an older set-aside copy is never replaced.
    if (::link(file.c_str(), aside.c_str()) == 0) {
      if (::unlink(file.c_str()) == 0) return aside;
      error = Reason(file, errno);
      ::unlink(aside.c_str());
      return {};
    }
    if (errno != EEXIST) break;
    unsigned char tag[3];
    RandomBytes(tag, sizeof tag);
    aside = file + ".invalid-" + stamp + "-" + Hex(tag, sizeof tag);
  }
  // Without hard links (or another failure): a rename that may not replace anything.
  if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
    return aside;
  }
  error = file + ": cannot be set aside as " + aside + ": " + std::strerror(errno);
  return {};
}

/// A secret copied around with wider permissions is narrowed back to the user.
void KeepPrivate(const std::string& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) == 0 && (info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
    ::chmod(file.c_str(), S_IRUSR | S_IWUSR);
}
}  // namespace

std::string DeviceSecret::Generate() {
  unsigned char bytes[kBytes];
  RandomBytes(bytes, sizeof bytes);
  return Hex(bytes, sizeof bytes);
}

bool DeviceSecret::LooksValid(const std::string& secret) {
  if (secret.size() != kBytes * 2) return false;
  for (char c : secret)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::filesystem::path DeviceSecret::DefaultFileFor(const std::filesystem::path& prefsFile) {
  return prefsFile.parent_path() / kFileName;
}

std::string DeviceSecret::LoadOrCreate(const std::string& file, std::string& error, std::string& warning) {
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    const DurableFile::ReadResult read = DurableFile::Read(file, kMaxFileBytes);
    bool invalid = false;
    if (read.status == DurableFile::ReadStatus::Ok) {
      std::string stored = read.data;
      while (!stored.empty() && (stored.back() == '\n' || stored.back() == '\r')) stored.pop_back();
      if (LooksValid(stored)) {
        KeepPrivate(file);
        return stored;
      }
      invalid = true;
    } else if (read.status == DurableFile::ReadStatus::TooLarge) {
      invalid = true;  // far too long to be one
    } else if (read.status != DurableFile::ReadStatus::Missing) {
      // A secret that exists but cannot be read now must not be thrown away: the names this
      // device owns on the leaderboard are bound to it.
      error = file + ": " + read.error;
      return {};
    }
    if (invalid) {
      // Not a secret of ours, but maybe a damaged one or a file put there by mistake: kept for
      // whoever looks, and said so, since the names bound to an old secret are lost with it.
      const std::string aside = SetAside(file, error);
      if (aside.empty()) return {};
      warning = "Leaderboard: " + file + " did not hold a device secret; it was set aside as " + aside +
                " and a new secret is made (names uploaded under the old one stay with it)";
    }
    const std::string secret = Generate();
    switch (PlacePrivate(file, secret + "\n", error)) {
      case Placed::Ok: return secret;
      case Placed::AlreadyThere: continue;  // another process was first: use its secret
      case Placed::Failed: return {};
    }
  }
  error = file + ": keeps changing while it is being created";
  return {};
}

}  // namespace sky::sdk
