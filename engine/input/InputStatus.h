#pragma once
// Outcome of an input call that can be refused: empty error means it was accepted.
#include <string>

namespace sky {

struct InputStatus {
  std::string error;  ///< what was wrong and what is expected instead

  bool Ok() const { return error.empty(); }
  explicit operator bool() const { return Ok(); }
  static InputStatus Fail(std::string why) { return InputStatus{std::move(why)}; }
};

}  // namespace sky
