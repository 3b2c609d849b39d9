#!/usr/bin/env bash
# Builds the libraries the browser build links, for WebAssembly, from Debian's own source packages.
# Usage: web/deps.sh PREFIX WORKDIR. web-build.sh keys PREFIX by a hash of this file: change a version
# or a flag here and the next build starts over.
set -euo pipefail
prefix=$1
work=$2
jobs=${QF_WEB_JOBS:-8}

# Pinned: these are the sources the build was tried with.
sources=(
  zlib=1:1.2.13.dfsg-1
  libpng1.6=1.6.39-2+deb12u5
  freetype=2.12.1+dfsg-5+deb12u4
  harfbuzz=6.0.0+dfsg-3
  libsdl2=2.26.5+dfsg-1
  libsdl2-image=2.6.3+dfsg-1
  libsdl2-ttf=2.20.1+dfsg-2
  libsdl2-mixer=2.6.2+dfsg-2
  sqlite3=3.40.1-2+deb12u2
  googletest=1.12.1-0.2
)

mkdir -p "$prefix" "$work"
cd "$work"
# The wait takes minutes: one line as each step begins, with how far it is and the time.
steps=12
done_steps=0
step() {
  done_steps=$((done_steps + 1))
  echo "web-build: $(date +%H:%M:%S) step $done_steps of $steps: $*"
}
# apt-get source unpacks into folders named after the upstream source, not the package: fetch all at once.
step "the sources (apt-get source)"
apt-get source -q "${sources[@]}" >apt-source.log 2>&1 || { cat apt-source.log >&2; exit 1; }

src() { ls -d "$work/$1"-*/ | head -1; }
cmake_lib() {  # cmake_lib SOURCE_DIR [cmake options...]
  local dir=$1
  shift
  local b="$work/build-$(basename "$dir")"
  step "$(basename "$dir")"
  emcmake cmake -S "$dir" -B "$b" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_FIND_ROOT_PATH="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" >"$b.log" 2>&1 ||
    { tail -40 "$b.log" >&2; exit 1; }
  nice cmake --build "$b" -j"$jobs" >>"$b.log" 2>&1 || { tail -40 "$b.log" >&2; exit 1; }
  cmake --install "$b" >>"$b.log" 2>&1
}

# zlib's CMake file does not take emscripten; its own configure does.
step "$(basename "$(src zlib)")"
(cd "$(src zlib)" && emconfigure ./configure --static --prefix="$prefix" >../zlib.log 2>&1 &&
  nice emmake make -j"$jobs" install >>../zlib.log 2>&1) || { tail -40 zlib.log >&2; exit 1; }

cmake_lib "$(src libpng1.6)" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
  -DZLIB_ROOT="$prefix"
cmake_lib "$(src freetype)" -DFT_REQUIRE_ZLIB=ON -DFT_REQUIRE_PNG=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_BROTLI=ON \
  -DFT_DISABLE_HARFBUZZ=ON
cmake_lib "$(src harfbuzz)" -DHB_HAVE_FREETYPE=ON -DHB_HAVE_GLIB=OFF -DHB_HAVE_ICU=OFF -DHB_HAVE_GOBJECT=OFF \
  -DHB_BUILD_UTILS=OFF -DHB_BUILD_SUBSET=OFF -DHB_BUILD_TESTS=OFF
cmake_lib "$(src libsdl2)" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
# SVG art, PNG screenshots (libpng, which also writes them).
cmake_lib "$(src libsdl2-image)" -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_DEPS_SHARED=OFF \
  -DSDL2IMAGE_BACKEND_STB=OFF -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_SVG=ON -DSDL2IMAGE_JPG=OFF -DSDL2IMAGE_TIF=OFF \
  -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_QOI=OFF
cmake_lib "$(src libsdl2-ttf)" -DSDL2TTF_SAMPLES=OFF -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=ON
# The game makes its own clips: WAV only.
cmake_lib "$(src libsdl2-mixer)" -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_DEPS_SHARED=OFF \
  -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MP3=OFF -DSDL2MIXER_MIDI=OFF \
  -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS=OFF -DSDL2MIXER_WAVPACK=OFF
cmake_lib "$(src googletest)" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=ON

# Debian's SQLite source has no amalgamation: its configure makes one (with tclsh).
step "$(basename "$(src sqlite3)")"
(cd "$(src sqlite3)" && ./configure >../sqlite.log 2>&1 && nice make -j"$jobs" sqlite3.c >>../sqlite.log 2>&1 &&
  emcc -O2 -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION -c sqlite3.c -o sqlite3.o &&
  emar rcs "$prefix/lib/libsqlite3.a" sqlite3.o && cp sqlite3.h sqlite3ext.h "$prefix/include/") ||
  { tail -40 sqlite.log >&2; exit 1; }

# Header-only libraries: the machine's own Debian packages.
step "the header-only libraries"
mkdir -p "$prefix/include"
cp -r /usr/include/nlohmann /usr/include/msgpack.hpp /usr/include/msgpack /usr/include/CLI "$prefix/include/"
