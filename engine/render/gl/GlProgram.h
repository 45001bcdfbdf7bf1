#pragma once
// A linked shader program from GLSL ES 3.00 sources. Desktop GL 3.3 core takes the same text
// with its version line swapped (the only difference the shaders need).
#include <string>

#include "engine/render/gl/GlApi.h"

namespace sky::gl {

class Program {
 public:
  Program() = default;
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  /// False with the compiler's or linker's message.
  bool Build(const char* vertexSource, const char* fragmentSource, std::string& error);
  GLuint id() const { return id_; }
  GLint Uniform(const char* name) const { return glGetUniformLocation(id_, name); }

 private:
  GLuint id_ = 0;
};

}  // namespace sky::gl
