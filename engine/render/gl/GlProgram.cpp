/*
 * Compiles a vertex and a fragment shader and links them into one program object, reporting the
 * driver's log on failure. Build stops at the first error and frees the shaders made so far; all
 * of it, the destructor included, needs the GL context current.
 */
#include "engine/render/gl/GlProgram.h"

#include <vector>

namespace sky::gl {

namespace {

constexpr const char* kSourceVersion = "#version 300 es";
#ifdef __EMSCRIPTEN__
constexpr const char* kContextVersion = "#version 300 es";
#else
constexpr const char* kContextVersion = "#version 330 core";
#endif

std::string ForThisContext(const char* source) {
  std::string text(source);
  // Searching back from position 0 tests for a prefix, so a source with anything before its
  // version line keeps that line unswapped.
  if (text.rfind(kSourceVersion, 0) == 0) text.replace(0, std::char_traits<char>::length(kSourceVersion), kContextVersion);
  return text;
}

GLuint Compile(GLenum kind, const char* source, std::string& error) {
  const std::string text = ForThisContext(source);
  const char* pointer = text.c_str();
  GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &pointer, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // The extra byte keeps the buffer valid and terminated when the driver reports an empty log.
    std::vector<char> log(static_cast<size_t>(length) + 1, '\0');
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    error = std::string(kind == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + log.data();
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

Program::~Program() {
  if (id_) glDeleteProgram(id_);
}

bool Program::Build(const char* vertexSource, const char* fragmentSource, std::string& error) {
  GLuint vs = Compile(GL_VERTEX_SHADER, vertexSource, error);
  if (!vs) return false;
  GLuint fs = Compile(GL_FRAGMENT_SHADER, fragmentSource, error);
  if (!fs) {
    glDeleteShader(vs);
    return false;
  }
  id_ = glCreateProgram();
  glAttachShader(id_, vs);
  glAttachShader(id_, fs);
  glLinkProgram(id_);
  // Attached shaders are only marked for deletion here and go when the program is deleted.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(id_, GL_LINK_STATUS, &ok);
  if (!ok) {
    GLint length = 0;
    glGetProgramiv(id_, GL_INFO_LOG_LENGTH, &length);
    std::vector<char> log(static_cast<size_t>(length) + 1, '\0');
    glGetProgramInfoLog(id_, length, nullptr, log.data());
    error = std::string("shader link: ") + log.data();
    return false;
  }
  return true;
}

}  // namespace sky::gl
