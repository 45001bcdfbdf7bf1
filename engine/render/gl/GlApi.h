#pragma once
// The one place that says where GL comes from: desktop GL 3.3 core (Mesa, through libGL) or,
// in the web build, WebGL 2 / GLES 3.0. Only the GL back end's sources include this.
#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#endif
