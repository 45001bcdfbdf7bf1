#pragma once
// The random secret that identifies this device to the leaderboard service, kept in its own
// file readable by the user only. It is sent with uploads and never logged.
#include <string>

namespace sky::sdk {

class DeviceSecret {
 public:
  static constexpr size_t kBytes = 32;  ///< random bytes; written as 64 hexadecimal digits

  /// The secret stored in `file`, or a new one written there. A file that does not hold a secret
  /// is replaced. Empty with a reason in `error` when the file cannot be written.
  static std::string LoadOrCreate(const std::string& file, std::string& error);
  /// A fresh secret from the system's random source.
  static std::string Generate();
  /// 64 lower-case hexadecimal digits.
  static bool LooksValid(const std::string& secret);
};

}  // namespace sky::sdk
