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
  /// is not overwritten: it is set aside as `file`.invalid-<UTC time> (someone may want to look
  /// at it) and a new secret is made, with a line for the log in `warning`. Empty with a reason
  /// in `error` when the secret cannot be saved, or the file exists but cannot be read or set
  /// aside (then it is kept). A new file is created in one step, readable by the user only; when
  /// several processes create it at once, all of them end up with the same secret.
  static std::string LoadOrCreate(const std::string& file, std::string& error, std::string& warning);
  /// Where the secret lives by default: next to the preferences file.
  static std::filesystem::path DefaultFileFor(const std::filesystem::path& prefsFile);
  /// A fresh secret from the system's random source.
  static std::string Generate();
  /// 64 lower-case hexadecimal digits.
  static bool LooksValid(const std::string& secret);
};

}  // namespace sky::sdk
