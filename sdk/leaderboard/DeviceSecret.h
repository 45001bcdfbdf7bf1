#pragma once
// The random secret that identifies this device to the leaderboard service, kept in its own
// file readable by the user only. It is sent with uploads and never logged.
#include <filesystem>
#include <string>

namespace sky::sdk {

class DeviceSecret {
 public:
  static constexpr size_t kBytes = 32;  ///< random bytes; written as 64 hexadecimal digits
  static constexpr const char* kFileName = "device-secret";  ///< its file's name next to the prefs

  /// The secret stored in `file`, or a new one written there. A file that does not hold a secret
  /// is replaced. Empty with a reason in `error` when the file cannot be written, or exists but
  /// cannot be read (then it is kept). A new file is created in one step, readable by the user
  /// only; when several processes create it at once, all of them end up with the same secret.
  static std::string LoadOrCreate(const std::string& file, std::string& error);
  /// Where the secret lives by default: next to the preferences file.
  static std::filesystem::path DefaultFileFor(const std::filesystem::path& prefsFile);
  /// A fresh secret from the system's random source.
  static std::string Generate();
  /// 64 lower-case hexadecimal digits.
  static bool LooksValid(const std::string& secret);
};

}  // namespace sky::sdk
