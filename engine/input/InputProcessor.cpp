/*
 * Turns a processor list such as "scale(factor=2);invert" into InputProcessor objects and applies
 * each to a value. ParseList splits the text at ';', looks the name up in kForms, and lets that
 * row decide which parameters are accepted and how they are read. The first mistake ends the parse
 * with a message in `error`. The result is a kind and two floats, so Apply does no text work.
 */
#include "engine/input/InputProcessor.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <cmath>

#include <glm/geometric.hpp>

namespace sky {
namespace {

// Returns a view into the same text, so the caller's text must outlive it.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// One accepted processor. A parameter's index in `parameterNames` is also its component in the
// stored vector, so names and defaults must be in the same order.
struct ProcessorForm {
  const char* name;
  InputProcessor::Kind kind;
  const char* parameterNames[2];  ///< nullptr where the processor has fewer
  glm::vec2 defaults;
  bool boolParameters;
};

// Defaults stand in for parameters left out: `scaleVector2(x=0.25)` gives (0.25, 1), and a bare
// `invertVector2` flips both axes.
constexpr ProcessorForm kForms[] = {
    {"scale", InputProcessor::Kind::Scale, {"factor", nullptr}, {1.0f, 0.0f}, false},
    {"invert", InputProcessor::Kind::Invert, {nullptr, nullptr}, {0.0f, 0.0f}, false},
    {"scaleVector2", InputProcessor::Kind::ScaleVector2, {"x", "y"}, {1.0f, 1.0f}, false},
    {"invertVector2", InputProcessor::Kind::InvertVector2, {"invertX", "invertY"}, {1.0f, 1.0f}, true},
    {"normalizeVector2", InputProcessor::Kind::NormalizeVector2, {nullptr, nullptr}, {0.0f, 0.0f}, false},
};

bool ParseNumber(std::string_view text, float& out) {
  if (text.empty()) return false;
  if (text.front() == '+') text.remove_prefix(1);
  // strtof rather than from_chars: the browser build's C++ library has no float from_chars.
  // What strtof takes beyond a plain decimal number (spaces, hexadecimal) is refused first.
  if (text.find_first_of(" \t\n\r\f\vxX") != std::string_view::npos) return false;
  // strtof needs a terminating zero, which a string_view does not promise.
  const std::string copy(text);
  char* end = nullptr;
  errno = 0;
  out = std::strtof(copy.c_str(), &end);
  // Accepts only when the whole text was used and the result fits: "2abc" stops early, "1e50" is
  // out of range, and "inf" and "nan" are not finite. `out` may have been written even on failure.
  return errno == 0 && end == copy.c_str() + copy.size() && std::isfinite(out);
}

}  // namespace

// Clears `out` first; after a failure it holds the processors read before the bad one, so callers
// should use it only on success.
bool InputProcessor::ParseList(std::string_view text, std::vector<InputProcessor>& out, std::string& error) {
  out.clear();
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(';', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view item = Trim(text.substr(start, end - start));
    // On the last item `end` is the text's size, so `start` passes it and the loop stops.
    start = end + 1;
    if (item.empty()) {
      // Nothing after the last ';' is fine, so empty text gives an empty list and "invert;" is
      // accepted, while "invert;;scale" is refused.
      if (end == text.size()) break;
      error = "empty processor between ';'";
      return false;
    }
    std::string_view name = item;
    std::string_view arguments;
    if (const auto open = item.find('('); open != std::string_view::npos) {
      if (item.back() != ')') {
        error = "processor '" + std::string(item) + "' has no closing ')'";
        return false;
      }
      name = Trim(item.substr(0, open));
      // Drops both brackets: "scale(factor=2)" has 15 characters with '(' at 5, leaving 15 - 5 - 2
      // = 8, "factor=2". The ')' check above keeps this from going below zero.
      arguments = item.substr(open + 1, item.size() - open - 2);
    }
    const ProcessorForm* form = nullptr;
    for (const auto& s : kForms) {
      if (name == s.name) form = &s;
    }
    if (form == nullptr) {
      error = "unknown processor '" + std::string(name) +
              "' (expected scale, invert, scaleVector2, invertVector2 or normalizeVector2)";
      return false;
    }
    glm::vec2 parameters = form->defaults;
    std::size_t argStart = 0;
    // Empty brackets count as no arguments. A trailing comma is refused, because the empty
    // argument after it has no '='.
    while (!Trim(arguments).empty() && argStart <= arguments.size()) {
      std::size_t argEnd = arguments.find(',', argStart);
      if (argEnd == std::string_view::npos) argEnd = arguments.size();
      std::string_view argument = Trim(arguments.substr(argStart, argEnd - argStart));
      argStart = argEnd + 1;
      const auto equals = argument.find('=');
      if (equals == std::string_view::npos) {
        error = std::string(name) + ": parameter '" + std::string(argument) + "' is not name=value";
        return false;
      }
      const std::string_view key = Trim(argument.substr(0, equals));
      const std::string_view value = Trim(argument.substr(equals + 1));
      int index = -1;
      for (int i = 0; i < 2; ++i) {
        if (form->parameterNames[i] != nullptr && key == form->parameterNames[i]) index = i;
      }
      if (index < 0) {
        error = std::string(name) + " has no parameter '" + std::string(key) + "'";
        return false;
      }
      float number = 0.0f;
      if (form->boolParameters) {
        if (value != "true" && value != "false") {
          error = std::string(name) + "." + std::string(key) + " must be true or false, not '" + std::string(value) + "'";
          return false;
        }
        number = value == "true" ? 1.0f : 0.0f;
      } else if (!ParseNumber(value, number)) {
        error = std::string(name) + "." + std::string(key) + " must be a finite number, not '" + std::string(value) + "'";
        return false;
      }
      // A parameter given twice keeps its last value.
      parameters[index] = number;
      if (argEnd == arguments.size()) break;
    }
    out.push_back(InputProcessor(form->kind, parameters));
  }
  return true;
}

bool InputProcessor::TakesVector2() const {
  return kind_ == Kind::ScaleVector2 || kind_ == Kind::InvertVector2 || kind_ == Kind::NormalizeVector2;
}

// One-float kinds return y as 0, matching how buttons and axes are stored.
glm::vec2 InputProcessor::Apply(glm::vec2 value) const {
  switch (kind_) {
    case Kind::Scale: return {value.x * parameters_.x, 0.0f};
    case Kind::Invert: return {-value.x, 0.0f};
    case Kind::ScaleVector2: return value * parameters_;
    case Kind::InvertVector2:
      return {parameters_.x != 0.0f ? -value.x : value.x, parameters_.y != 0.0f ? -value.y : value.y};
    case Kind::NormalizeVector2: {
      const float length = glm::length(value);
      // A zero vector is returned as it is, avoiding a division by zero. Others get length 1,
      // short ones included: (3, 4) becomes (0.6, 0.8).
      return length > 0.0f ? value / length : value;
    }
  }
  return value;
}

}  // namespace sky
