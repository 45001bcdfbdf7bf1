#!/usr/bin/env bash
# Builds the libraries the WebAssembly build needs its own copy of (SDL2, Bullet's collision and
# linear-math parts, and libsndfile for WAV clips) from Debian's source packages, once per machine, into a cache folder
# outside the clone keyed by the versions involved. Prints the prefix to use.
#
# Nothing is downloaded but Debian's own source packages: the deb-src entry is derived from this
# machine's apt sources, so no mirror's host name is ever written down here.
set -euo pipefail
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
SUDO=$([ "$(id -u)" = 0 ] || echo sudo)

cache_root=${SKYHOP_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/skyhop-web}
version_of() { dpkg-query -W -f='${Version}' "$1" 2>/dev/null || apt-cache policy "$1" | awk '/Candidate/ {print $2}'; }
sdl_version=$(apt-cache showsrc libsdl2 2>/dev/null | awk '/^Version:/ {print $2; exit}')
bullet_version=$(apt-cache showsrc bullet 2>/dev/null | awk '/^Version:/ {print $2; exit}')
sndfile_version=$(apt-cache showsrc libsndfile 2>/dev/null | awk '/^Version:/ {print $2; exit}')
emcc_version=$(version_of emscripten)

# The source index is needed to know the versions at all: add it when it is missing.
if [ -z "$sdl_version" ] || [ -z "$bullet_version" ] || [ -z "$sndfile_version" ]; then
  src_list=/etc/apt/sources.list.d/skyhop-deb-src.sources
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | $SUDO tee "$src_list" >/dev/null
  elif [ -f /etc/apt/sources.list ]; then
    grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' | $SUDO tee /etc/apt/sources.list.d/skyhop-deb-src.list >/dev/null
  else
    echo "web/deps.sh: no apt sources file to derive a deb-src entry from" >&2; exit 1
  fi
  $SUDO apt-get update -q >/dev/null
  sdl_version=$(apt-cache showsrc libsdl2 | awk '/^Version:/ {print $2; exit}')
  bullet_version=$(apt-cache showsrc bullet | awk '/^Version:/ {print $2; exit}')
  sndfile_version=$(apt-cache showsrc libsndfile | awk '/^Version:/ {print $2; exit}')
fi

key="sdl2-${sdl_version}_bullet-${bullet_version}_sndfile-${sndfile_version}_emscripten-${emcc_version}"
prefix="$cache_root/$key"
if [ -f "$prefix/.complete" ]; then echo "$prefix"; exit 0; fi

work="$cache_root/.work-$key"
rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix/lib" "$prefix/include"
cd "$work"
log="$work/build.log"
echo "web/deps.sh: building SDL2 $sdl_version, Bullet $bullet_version and libsndfile $sndfile_version for WebAssembly (once; log: $log)" >&2
apt-get source -q "libsdl2=$sdl_version" "bullet=$bullet_version" "libsndfile=$sndfile_version" >>"$log" 2>&1
sdl_src=$(find . -maxdepth 1 -type d -name 'libsdl2-*' | head -1)
bullet_src=$(find . -maxdepth 1 -type d -name 'bullet-*' | head -1)
sndfile_src=$(find . -maxdepth 1 -type d -name 'libsndfile-*' | head -1)
jobs=$(( $(nproc) < 6 ? $(nproc) : 6 ))  # a shared build machine gets at most six

emcmake cmake -S "$sdl_src" -B sdl-build -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF >>"$log" 2>&1
emmake make -C sdl-build -j"$jobs" >>"$log" 2>&1
make -C sdl-build install >>"$log" 2>&1

emcmake cmake -S "$bullet_src" -B bullet-build -DCMAKE_BUILD_TYPE=Release \
  -DBUILD_BULLET2_DEMOS=OFF -DBUILD_CPU_DEMOS=OFF -DBUILD_EXTRAS=OFF -DBUILD_UNIT_TESTS=OFF \
  -DBUILD_OPENGL3_DEMOS=OFF -DBUILD_PYBULLET=OFF -DBUILD_SHARED_LIBS=OFF -DUSE_GLUT=OFF \
  -DUSE_GRAPHICAL_BENCHMARK=OFF >>"$log" 2>&1
emmake make -C bullet-build -j"$jobs" LinearMath BulletCollision >>"$log" 2>&1
cp bullet-build/src/LinearMath/libLinearMath.a bullet-build/src/BulletCollision/libBulletCollision.a "$prefix/lib/"
mkdir -p "$prefix/include/bullet"
(cd "$bullet_src/src" && find LinearMath BulletCollision btBulletCollisionCommon.h -name '*.h' -exec cp --parents {} "$prefix/include/bullet/" \;)

# WAV only: the Ogg Vorbis path would need Ogg, Vorbis, FLAC and Opus built as well.
emcmake cmake -S "$sndfile_src" -B sndfile-build -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DBUILD_SHARED_LIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF \
  -DENABLE_EXTERNAL_LIBS=OFF -DENABLE_MPEG=OFF -DENABLE_CPACK=OFF -DINSTALL_MANPAGES=OFF >>"$log" 2>&1
emmake make -C sndfile-build -j"$jobs" sndfile >>"$log" 2>&1
make -C sndfile-build install >>"$log" 2>&1

# Header-only libraries come from the machine's own packages, copied so that /usr/include itself
# (and with it glibc's headers) never enters the WebAssembly include path.
cp -r /usr/include/nlohmann /usr/include/glm "$prefix/include/"
mkdir -p "$prefix/include/stb" && cp /usr/include/stb/*.h "$prefix/include/stb/"

touch "$prefix/.complete"
rm -rf "$work"
echo "$prefix"
