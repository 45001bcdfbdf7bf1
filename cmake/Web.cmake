# The WebAssembly build (emcmake): libraries come from the cache web/deps.sh fills, not from the
# machine's own packages, whose binaries are for the host.
if(NOT SKYHOP_WEB_PREFIX)
  message(FATAL_ERROR "set SKYHOP_WEB_PREFIX to the folder web/deps.sh prints (make web does)")
endif()

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${SKYHOP_WEB_PREFIX}/include)
add_library(glm::glm INTERFACE IMPORTED)
target_include_directories(glm::glm SYSTEM INTERFACE ${SKYHOP_WEB_PREFIX}/include)
# The browser build runs on one thread (no cross-origin isolation needed on phones).
add_library(Threads::Threads INTERFACE IMPORTED)

foreach(lib LinearMath BulletCollision)
  add_library(${lib} STATIC IMPORTED)
  set_target_properties(${lib} PROPERTIES IMPORTED_LOCATION ${SKYHOP_WEB_PREFIX}/lib/lib${lib}.a)
endforeach()
set(BULLET_INCLUDE_DIRS ${SKYHOP_WEB_PREFIX}/include/bullet)

# pkg-config finds the cache's libraries (libsndfile, SDL2), never the machine's own.
set(ENV{PKG_CONFIG_LIBDIR} ${SKYHOP_WEB_PREFIX}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
list(APPEND CMAKE_FIND_ROOT_PATH ${SKYHOP_WEB_PREFIX})

# OpenAL is emscripten's own, on the browser's Web Audio.
add_library(OpenAL::OpenAL INTERFACE IMPORTED)
target_link_options(OpenAL::OpenAL INTERFACE -lopenal)
set(OPENAL_INCLUDE_DIR ${EMSCRIPTEN_SYSROOT}/include CACHE PATH "" FORCE)
set(OPENAL_LIBRARY -lopenal CACHE STRING "" FORCE)

# Exceptions carry scene and file errors; the engine's coroutines need the shim in web/compat.
add_compile_options(-fwasm-exceptions -Wno-deprecated-experimental-coroutine)
add_link_options(-fwasm-exceptions)
include_directories(SYSTEM ${PROJECT_SOURCE_DIR}/web/compat)

# GL is the browser's WebGL 2 (OpenGL ES 3.0 with emscripten's full ES 3 emulation of client arrays).
add_library(OpenGL::GL INTERFACE IMPORTED)
target_link_options(OpenGL::GL INTERFACE -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2 -sFULL_ES3=1)

# SDL2 from the cache. emscripten's own SDL2 package would fetch its port at link time.
set(SDL2_DIR ${SKYHOP_WEB_PREFIX}/lib/cmake/SDL2 CACHE PATH "" FORCE)
