#pragma once
// A processor changes a binding's value before the action sees it. Written in an asset as a
// list separated by ';', each `name` or `name(param=value,...)`:
//   scale(factor=F)                  one float times F                  (default F = 1)
//   invert                           one float negated
//   scaleVector2(x=X,y=Y)            a vector times (X, Y)              (defaults 1, 1)
//   invertVector2(invertX=B,invertY=B)  chosen components negated       (defaults true, true)
//   normalizeVector2                 a non-zero vector to length 1
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/input/ControlType.h"

namespace sky {

class InputProcessor {
 public:
  enum class Kind { Scale, Invert, ScaleVector2, InvertVector2, NormalizeVector2 };

  /// Parses a processor list; on failure returns false and says why in `error`.
  static bool ParseList(std::string_view text, std::vector<InputProcessor>& out, std::string& error);

  Kind GetKind() const { return kind_; }
  /// Whether it works on vectors (else on one float).
  bool TakesVector2() const;
  glm::vec2 Apply(glm::vec2 value) const;
  glm::vec2 Parameters() const { return parameters_; }

 private:
  InputProcessor(Kind kind, glm::vec2 parameters) : kind_(kind), parameters_(parameters) {}

  Kind kind_;
  glm::vec2 parameters_;  ///< factor in x (scale), per-axis factors, or per-axis invert flags (1 = on)
};

}  // namespace sky
