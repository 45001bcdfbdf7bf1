#pragma once
// Small-file input and output that survives a crash or power cut at any moment: a file is
// either its old contents or its new contents, never a mixture.
#include <cstddef>
#include <filesystem>
#include <string>

namespace sky {

class DurableFile {
 public:
  /// Temporary files are named "<file>" + kTemporarySuffix + six random characters.
  static constexpr const char* kTemporarySuffix = ".tmp-";
  static constexpr std::size_t kTemporaryTagLength = 6;

  enum class ReadStatus {
    Ok,
    Missing,     ///< no file at the path
    TooLarge,    ///< longer than the cap; not read
    Unreadable,  ///< not a regular file, no permission, or a read error
  };
  struct ReadResult {
    ReadStatus status = ReadStatus::Missing;
    std::string data;   ///< the contents when status is Ok
    std::string error;  ///< why, when status is TooLarge or Unreadable
  };
  /// Reads a whole regular file of at most maxBytes bytes. Never blocks on a FIFO or device.
  static ReadResult Read(const std::filesystem::path& file, std::size_t maxBytes);

  /// Replaces the file with data: writes a temporary file in the same folder, syncs it, renames
  /// it over the old one and syncs the folder. Returns an empty string on success, otherwise the
  /// reason; on failure the old file is untouched and no temporary file is left behind.
  static std::string Replace(const std::filesystem::path& file, const std::string& data);

  /// Renames the file to "<file>.corrupt-<UTC timestamp>" (plus "-N" when that name is taken).
  /// Returns the new path, or an empty path with the reason in `error`.
  static std::filesystem::path MoveAside(const std::filesystem::path& file, std::string& error);
};

}  // namespace sky
