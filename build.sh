#!/usr/bin/env bash
# One entry point for newcomers and CI.
#   ./build.sh demo   install what is missing, build, read the bundled sample photo
#   ./build.sh test   install what is missing, build, run every test
#                     (plain build and AddressSanitizer + UBSan build, both
#                     with warnings as errors), then the concurrency tests
#                     in a ThreadSanitizer build
#   ./build.sh format check that every C and C++ file of the tree is as
#                     clang-format writes it (lists the files that are not)
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(build-essential cmake ninja-build pkg-config libfann-dev libinih-dev libjsmn-dev
          libjpeg62-turbo-dev zlib1g-dev libpng-dev libgif-dev libgtest-dev libgmock-dev libfreetype-dev)
# The format check's version of clang-format is the one the tree is kept in.
FORMAT_PACKAGES=(clang-format)

install_missing() { # packages...
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
  fi
}

jobs=$(nproc 2>/dev/null || echo 2)

configure_build() { # dir, extra cmake args...  (TARGET=name builds only that target)
  local dir=$1; shift
  echo "building in $dir ..."
  mkdir -p "$dir"
  if ! { cmake -S . -B "$dir" -G Ninja "$@" && cmake --build "$dir" -j "$jobs" ${TARGET:+--target "$TARGET"}; } >"$dir/build.log" 2>&1; then
    tail -n 60 "$dir/build.log"
    echo "build failed (full log: $dir/build.log)" >&2
    return 1
  fi
}

# Every C and C++ source of the tree, tracked or new (build trees and other
# ignored files left out).  Generated tables keep their layout through
# "clang-format off" markers, so no file needs to be excluded by name.
source_files() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' |
      while IFS= read -r -d '' f; do [ -f "$f" ] && printf '%s\0' "$f"; done
  else
    find . -path './build*' -prune -o -type f \( -name '*.c' -o -name '*.cc' -o -name '*.cpp' \
      -o -name '*.h' -o -name '*.hpp' \) -print0
  fi
}

check_format() {
  local bad=()
  while IFS= read -r -d '' f; do
    clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || bad+=("$f")
  done < <(source_files)
  if ((${#bad[@]})); then
    printf 'not formatted: %s\n' "${bad[@]}" >&2
    echo "format with: clang-format -i FILE... (clang-format $(clang-format --version | grep -o '[0-9][0-9.]*' | head -n 1))" >&2
    return 1
  fi
  echo "format ok"
}

case "${1:-}" in
  demo)
    install_missing "${PACKAGES[@]}"
    configure_build build -DCMAKE_BUILD_TYPE=Release
    ./build/tools/anpr-read -v samples/sample_plate.jpg
    ;;
  test)
    install_missing "${PACKAGES[@]}"
    configure_build build -DCMAKE_BUILD_TYPE=Release -DANPR_WERROR=ON -DANPR_BUILD_TRAINER=ON
    (cd build && ctest --output-on-failure -j "$jobs")
    configure_build build-asan -DCMAKE_BUILD_TYPE=Debug -DANPR_SANITIZE=ON -DANPR_BUILD_TOOLS=ON -DANPR_WERROR=ON
    (cd build-asan && ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j "$jobs")
    # Recognitions in several threads at once, under ThreadSanitizer: only
    # the API tests are built, and only the concurrency tests run.
    TARGET=test_api configure_build build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DANPR_TSAN=ON -DANPR_BUILD_TOOLS=OFF -DANPR_WERROR=ON
    (cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j "$jobs" -R '^Concurren')
    ;;
  format)
    install_missing "${FORMAT_PACKAGES[@]}"
    check_format
    ;;
  *)
    echo "usage: $0 demo|test|format" >&2
    exit 2
    ;;
esac
