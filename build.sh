#!/usr/bin/env bash
# One entry point for newcomers and CI.
#   ./build.sh demo   install what is missing, build, read the bundled sample photo
#   ./build.sh test   install what is missing, build, run every test
#                     (plain build and AddressSanitizer + UBSan build)
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(build-essential cmake ninja-build pkg-config libfann-dev libinih-dev libjsmn-dev
          libjpeg62-turbo-dev zlib1g-dev libpng-dev libgif-dev libgtest-dev libgmock-dev)

install_missing() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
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

configure_build() { # dir, extra cmake args...
  local dir=$1; shift
  echo "building in $dir ..."
  mkdir -p "$dir"
  if ! { cmake -S . -B "$dir" -G Ninja "$@" && cmake --build "$dir" -j "$jobs"; } >"$dir/build.log" 2>&1; then
    tail -n 60 "$dir/build.log"
    echo "build failed (full log: $dir/build.log)" >&2
    return 1
  fi
}

case "${1:-}" in
  demo)
    install_missing
    configure_build build -DCMAKE_BUILD_TYPE=Release
    ./build/tools/anpr-read -v samples/sample_plate.jpg
    ;;
  test)
    install_missing
    configure_build build -DCMAKE_BUILD_TYPE=Release
    (cd build && ctest --output-on-failure -j "$jobs")
    configure_build build-asan -DCMAKE_BUILD_TYPE=Debug -DANPR_SANITIZE=ON -DANPR_BUILD_TOOLS=ON
    (cd build-asan && ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j "$jobs")
    ;;
  *)
    echo "usage: $0 demo|test" >&2
    exit 2
    ;;
esac
