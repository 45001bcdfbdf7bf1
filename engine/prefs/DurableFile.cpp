/*
 * Reads a small file whole and replaces one so that a crash leaves either the old content or the
 * new, never a half-written mix. Replacement runs in a fixed order: write a temporary file in the
 * same folder, sync it, close it, rename it over the target, then sync the folder. A file can also
 * be renamed out of the way under an unused name, which keeps its bytes. Failures come back as a
 * status or as text built from errno, and an empty string from Replace means success.
 */
#include "engine/prefs/DurableFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <system_error>

namespace sky {

namespace {

std::string Describe(const char* what, int err) { return std::string(what) + ": " + std::strerror(err); }

/// Closes the descriptor when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  /// Closes now and reports the error close found (a late write error on some file systems).
  int Close() {
    const int r = ::close(fd_);
    // Cleared even when close fails, so the destructor cannot close a number that may since belong
    // to another file.
    fd_ = -1;
    return r == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

std::filesystem::path FolderOf(const std::filesystem::path& file) {
  const auto parent = file.parent_path();
  // A bare name such as "a.json" has an empty parent path, which open would reject.
  return parent.empty() ? std::filesystem::path(".") : parent;
}

bool WriteAll(int fd, const char* data, std::size_t size, int& err) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      return false;
    }
    // A write may take only part of the data: if 10 bytes are asked for and 4 are taken, the next
    // pass offers the remaining 6.
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::string UtcStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &parts);
  return buf;
}

}  // namespace

DurableFile::ReadResult DurableFile::Read(const std::filesystem::path& file, std::size_t maxBytes) {
  // O_NONBLOCK so that a FIFO put where the file should be cannot hang the game.
  Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) {
    if (errno == ENOENT) return {ReadStatus::Missing, {}, {}};
    return {ReadStatus::Unreadable, {}, Describe("cannot open", errno)};
  }
  struct stat st {};
  // Checks the open descriptor, not the path, so the file examined is the one read below.
  if (::fstat(fd.get(), &st) != 0) return {ReadStatus::Unreadable, {}, Describe("cannot stat", errno)};
  if (!S_ISREG(st.st_mode)) return {ReadStatus::Unreadable, {}, "not a regular file"};
  if (static_cast<std::uintmax_t>(st.st_size) > maxBytes)
    return {ReadStatus::TooLarge, {}, "larger than " + std::to_string(maxBytes) + " bytes"};

  std::string data;
  // One byte more than allowed tells a file that grew after fstat from one that is exactly full.
  data.resize(maxBytes + 1);
  std::size_t used = 0;
  while (used < data.size()) {
    const ssize_t n = ::read(fd.get(), data.data() + used, data.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return {ReadStatus::Unreadable, {}, Describe("read error", errno)};
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  // With maxBytes 4 the buffer holds 5: a 4-byte file stops at used == 4 and is Ok, while a fifth
  // byte ends up here.
  if (used > maxBytes) return {ReadStatus::TooLarge, {}, "larger than " + std::to_string(maxBytes) + " bytes"};
  data.resize(used);
  return {ReadStatus::Ok, std::move(data), {}};
}

std::string DurableFile::Replace(const std::filesystem::path& file, const std::string& data) {
  // mkostemp overwrites the trailing X characters in place, so temp then holds the real name that
  // the rename and the cleanup use.
  std::string temp = file.string() + kTemporarySuffix + std::string(kTemporaryTagLength, 'X');
  Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (fd.get() < 0) return Describe("cannot create a temporary file beside it", errno);

  auto fail = [&temp](std::string why) {
    ::unlink(temp.c_str());
    return why;
  };
  int err = 0;
  if (!WriteAll(fd.get(), data.data(), data.size(), err)) return fail(Describe("write failed", err));
  if (::fsync(fd.get()) != 0) return fail(Describe("fsync failed", errno));
  if ((err = fd.Close()) != 0) return fail(Describe("close failed", err));
  if (::rename(temp.c_str(), file.c_str()) != 0) return fail(Describe("rename failed", errno));

  // The rename is only durable once the folder entry is on disk.
  Fd dir(::open(FolderOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // The new content is already in place here, so an error from this point on does not mean the old
  // file survived, and there is no temporary file left to unlink.
  if (dir.get() < 0) return Describe("cannot open the folder to sync it", errno);
  if (::fsync(dir.get()) != 0) return Describe("folder fsync failed", errno);
  return {};
}

std::filesystem::path DurableFile::MoveAside(const std::filesystem::path& file, std::string& error) {
  const std::string base = file.string() + ".corrupt-" + UtcStamp();
  std::string target = base;
  for (int n = 1;; ++n) {
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link also counts as a taken name; a
    // second move within the same second gets "-1", the next "-2".
    if (!std::filesystem::exists(std::filesystem::symlink_status(target, ec))) break;
    target = base + "-" + std::to_string(n);
  }
  if (::rename(file.c_str(), target.c_str()) != 0) {
    error = Describe("rename failed", errno);
    return {};
  }
  error.clear();
  return target;
}

}  // namespace sky
