#!/usr/bin/env bash
# Installs a built tree into a scratch prefix and uses it as a client would:
# the files and the soname are where a Debian user looks for them, each
# public header compiles on its own from the prefix, and the README's client
# (examples/read_plate.c, which README.md shows whole) builds with pkg-config
# and with find_package(anpr) and reads the bundled sample, the find_package
# build without being told where the library is.  The installed anpr-read
# reads it too.
#
#   check_install.sh BUILD_DIR WORK_DIR LIBDIR C_COMPILER CXX_COMPILER
set -euo pipefail

build=$1 work=$2 libdir=$3 cc=$4 cxx=$5
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
sample=$source_dir/samples/sample_plate.jpg
expected=EX482KM
prefix=$work/prefix

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

rm -rf "$work"
mkdir -p "$work/run"
cmake --install "$build" --prefix "$prefix" >"$work/install.log"

# The library under its soname, with the two links of a Debian -dev layout.
lib=$prefix/$libdir
[ -f "$lib/libanpr.so.0.1.0" ] || fail "libanpr.so.0.1.0 not installed in $lib"
[ "$(readlink "$lib/libanpr.so.0")" = libanpr.so.0.1.0 ] || fail "libanpr.so.0 does not link to the library"
[ "$(readlink "$lib/libanpr.so")" = libanpr.so.0 ] || fail "libanpr.so does not link to the soname"
readelf -d "$lib/libanpr.so.0.1.0" | grep -q 'SONAME.*\[libanpr\.so\.0\]' || fail "soname is not libanpr.so.0"

# pkg-config finds the prefix's files, not the source tree's.
export PKG_CONFIG_PATH=$lib/pkgconfig
flags=$(pkg-config --cflags --libs anpr) || fail "pkg-config does not know anpr"
[ "$(pkg-config --variable=includedir anpr)" = "$prefix/include" ] || fail "anpr.pc names another prefix"

# Every header compiles alone with nothing but the prefix on the include path.
for h in anpr.h anpr_memory.h; do
    echo "#include <$h>" | "$cc" -std=c99 -Wall -Wextra -Werror -pedantic $(pkg-config --cflags anpr) \
        -fsyntax-only -x c - || fail "$h does not compile on its own as C"
done
echo "#include <anpr_dib.h>" | "$cxx" -std=c++17 -Wall -Wextra -Werror $(pkg-config --cflags anpr) \
    -fsyntax-only -x c++ - || fail "anpr_dib.h does not compile on its own"

reads_sample() { # name, command...
    local name=$1
    shift
    local out
    out=$(cd "$work/run" && "$@" "$sample") || fail "$name exits with $? on the sample"
    awk -v plate="$expected" '$1 == plate { found = 1 } END { exit !found }' <<<"$out" ||
        fail "$name printed '$out', not the plate $expected"
    echo "$name: $out"
}

# The README shows the client whole; it must be the file that is built here.
awk '/<!-- The block below is examples\/read_plate.c/ { marked = 1; next }
     marked && /^```c$/ { inside = 1; next }
     inside && /^```$/ { exit }
     inside { print }' "$source_dir/README.md" >"$work/readme_client.c"
diff -u "$source_dir/examples/read_plate.c" "$work/readme_client.c" >"$work/readme.diff" ||
    fail "README.md does not show examples/read_plate.c as it is (see $work/readme.diff)"

# The README's command line, as shown (with warnings as errors), from the
# top folder.  Under a prefix of its own the program finds the library at
# run time through LD_LIBRARY_PATH, or through the run path it was linked with.
(cd "$source_dir" &&
    "$cc" -Wall -Wextra -Werror examples/read_plate.c $flags -o "$work/read_plate_pc" &&
    "$cc" -Wall -Wextra -Werror examples/read_plate.c $flags -Wl,-rpath,"$lib" -o "$work/read_plate_rpath") ||
    fail "read_plate.c does not build with pkg-config"
LD_LIBRARY_PATH=$lib reads_sample "read_plate (pkg-config)" "$work/read_plate_pc"
reads_sample "read_plate (pkg-config, -Wl,-rpath)" "$work/read_plate_rpath"

# The README's CMake project.
cmake -S "$source_dir/examples" -B "$work/example-build" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="-Wall -Wextra -Werror" >"$work/example-configure.log" ||
    fail "find_package(anpr) fails (see $work/example-configure.log)"
cmake --build "$work/example-build" >"$work/example-build.log" ||
    fail "read_plate does not build with find_package (see $work/example-build.log)"
reads_sample "read_plate (find_package)" "$work/example-build/read_plate"

if [ -x "$prefix/bin/anpr-read" ]; then
    reads_sample "installed anpr-read" "$prefix/bin/anpr-read"
fi
echo "install ok"
