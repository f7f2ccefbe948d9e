#!/usr/bin/env bash
# Configures and builds the Linux tree into build/ and cross-builds the Windows programs
# into build-win32/. Incremental: a second run only rebuilds what changed.
set -euo pipefail
cd "$(dirname "$0")/.."

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/vantrel-ccache}"
# Hits carry across checkouts in other folders (worktrees, CI clones).
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
jobs="${VANTREL_JOBS:-$(nproc)}"

if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build build -j "$jobs"

if [ "${VANTREL_SKIP_WIN32:-0}" != 1 ]; then
  if [ ! -f build-win32/build.ninja ]; then
    cmake -S . -B build-win32 -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake"
  fi
  # CI must not pass with Windows programs that do not compile.
  built=true
  cmake --build build-win32 -j "$jobs" || built=false
  for program in VantrelService.exe corlix.exe; do
    [ -f "build-win32/bin/$program" ] || built=false
  done
  if [ "$built" != true ]; then
    echo "build: the mingw-w64 cross-build of the Windows programs FAILED (build-win32)" >&2
    exit 1
  fi
fi
