#pragma once
// Files of the web build, served from one folder. A request path can only name a file inside
// that folder: ".." and "." segments, backslashes, NUL bytes and hidden names (".git", ".env")
// are refused, and the resolved file, after symbolic links, must still lie under the folder.
// A file is read once and its bytes shared by every answer that sends it (read again when its
// size or time changes), so many clients fetching a large file cost one copy of it.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace skyserver {

class StaticFiles {
 public:
  /// Files above this size are not served (the whole file is read into memory).
  static constexpr std::uintmax_t kMaxFileBytes = 256u * 1024 * 1024;
  /// Bytes of files kept for sharing; past this the kept files are let go.
  static constexpr std::uintmax_t kMaxKeptBytes = 512u * 1024 * 1024;

  /// Throws std::runtime_error when root is not a folder.
  explicit StaticFiles(const std::filesystem::path& root);

  /// The regular file a decoded URL path names ("/" and folders mean their index.html), or
  /// nothing when it is absent or not allowed.
  std::optional<std::filesystem::path> Resolve(std::string_view urlPath) const;

  struct File {
    std::string contentType;
    std::shared_ptr<const std::string> body;
  };
  std::optional<File> Load(std::string_view urlPath) const;

  static const char* ContentTypeFor(const std::filesystem::path& file);
  const std::filesystem::path& root() const { return root_; }

 private:
  struct Kept {
    std::uintmax_t size = 0;
    std::filesystem::file_time_type written;
    std::shared_ptr<const std::string> body;
  };

  std::filesystem::path root_;  ///< canonical
  mutable std::mutex keptMutex_;
  mutable std::unordered_map<std::string, Kept> kept_;
  mutable std::uintmax_t keptBytes_ = 0;
};

}  // namespace skyserver
