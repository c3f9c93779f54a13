#!/usr/bin/env bash
# One entry point for newcomers and CI.
#   ./build.sh demo   install what is missing, build, read the bundled sample photo
#   ./build.sh test   install what is missing, build, run every test
#                     (plain build and AddressSanitizer + UBSan build, both
#                     with warnings as errors), then the concurrency tests
#                     in a ThreadSanitizer build
#   ./build.sh format check that every C and C++ file of the tree is as
#                     clang-format writes it (lists the files that are not)
# Installing and building show their progress and keep their whole output
# in logs (build/apt.log, build*/build.log, build*/ctest.log).
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(build-essential cmake ninja-build pkg-config libfann-dev libinih-dev libjsmn-dev
          libjpeg62-turbo-dev zlib1g-dev libpng-dev libgif-dev libgtest-dev libgmock-dev libfreetype-dev)
# The format check's version of clang-format is the one the tree is kept in.
FORMAT_PACKAGES=(clang-format)

# Shows the progress lines of a long step from its output on standard input,
# all of which goes to LOG.  Progress lines are ninja's "[n/m] ..." and
# apt's "Get:n ...", "Unpacking ..." and "Setting up ...".  On a terminal
# each replaces the one before on a single line; otherwise (CI) apt's are
# printed as they come and ninja's at every tenth of the build, so a log
# stays short.
show_progress() { # log
  local log=$1 line shown="" tenth last_tenth=-1 width
  width=$(tput cols 2>/dev/null || echo 80)
  : >"$log"
  while IFS= read -r line || [ -n "$line" ]; do
    printf '%s\n' "$line" >>"$log"
    if [[ $line =~ ^\[([0-9]+)/([0-9]+)\]\  ]]; then
      tenth=$((BASH_REMATCH[1] * 10 / BASH_REMATCH[2]))
      [ -t 1 ] || ((tenth > last_tenth)) || continue
      last_tenth=$tenth
    elif [[ ! $line =~ ^(Get:[0-9]+|Unpacking|Setting\ up)\  ]]; then
      continue
    fi
    if [ -t 1 ]; then
      printf '\r\033[K  %s' "${line:0:width-3}"
      shown=1
    else
      printf '  %s\n' "$line"
    fi
  done
  if [ -n "$shown" ]; then printf '\r\033[K'; fi
}

# Runs a step ("what", then the command), its output kept in LOG with only its
# progress shown; when it fails, the tail of the log and where the whole is.
logged_step() { # log, what, command...
  local log=$1 what=$2; shift 2
  echo "$what (log: $log)"
  if ! "$@" 2>&1 | show_progress "$log"; then
    tail -n 60 "$log"
    echo "$what failed (full log: $log)" >&2
    return 1
  fi
}

# apt-get update, then installs the packages given; run as root, or through SUDO.
apt_install() { # sudo ("" as root), packages...
  local sudo=$1; shift
  $sudo apt-get update && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "$@"
}

install_missing() { # packages...
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    mkdir -p build
    logged_step build/apt.log "installing: ${missing[*]}" apt_install "$sudo" "${missing[@]}"
  fi
}

jobs=$(nproc 2>/dev/null || echo 2)

# Configures and builds DIR with the cmake arguments given (TARGET=name builds
# only that target).
cmake_build() { # dir, cmake args...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" && cmake --build "$dir" -j "$jobs" ${TARGET:+--target "$TARGET"}
}

configure_build() { # dir, extra cmake args...
  mkdir -p "$1"
  logged_step "$1/build.log" "building in $1" cmake_build "$@"
}

# Runs ctest in DIR with the arguments given, its output kept in DIR/ctest.log
# too.  ctest names the tests it skipped but not why: every test that skips
# does so because it reads the team's data folder, ../shared/data beside
# this tree, and what it reads there is missing, so that is said after it.
run_tests() { # dir, ctest args...
  local dir=$1 status=0 skipped; shift
  (cd "$dir" && ctest "$@") 2>&1 | tee "$dir/ctest.log" || status=$?
  skipped=$(grep -c '(Skipped)$' "$dir/ctest.log" || true)
  if ((skipped)); then
    echo "skipped: $skipped, tests that read the team's data in ../shared/data ($(cd .. && pwd)/shared/data)," \
      "which is missing or incomplete here (README.md, \"Tests that need the team's data\")"
  fi
  return "$status"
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
    configure_build build -DCMAKE_BUILD_TYPE=Release -DANPR_WERROR=ON -DANPR_BUILD_TRAINER=ON -DANPR_BUILD_SCENES=ON
    run_tests build --output-on-failure -j "$jobs"
    configure_build build-asan -DCMAKE_BUILD_TYPE=Debug -DANPR_SANITIZE=ON -DANPR_BUILD_TOOLS=ON -DANPR_WERROR=ON \
      -DANPR_BUILD_SCENES=ON
    ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 \
      run_tests build-asan --output-on-failure -j "$jobs"
    # Recognitions in several threads at once, under ThreadSanitizer: only
    # the API tests are built, and only the concurrency tests run.
    TARGET=test_api configure_build build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DANPR_TSAN=ON -DANPR_BUILD_TOOLS=OFF -DANPR_WERROR=ON
    TSAN_OPTIONS=halt_on_error=1 run_tests build-tsan --output-on-failure -j "$jobs" -R '^Concurren'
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
