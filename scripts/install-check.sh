#!/usr/bin/env bash
# The product as a host developer gets it. A plain Release build of its own
# (hosts built outside the tree have no sanitizers, and a sanitizer-built
# module cannot be loaded into them), installed into a temporary prefix that
# is then moved; both examples built out of the tree against the moved prefix
# (with CMake, and example (a) once more with pkg-config) and run under Xvfb,
# checking each window's title and the page's answered message; then the
# Debian package: made, inspected, and (as root, where mount namespaces work)
# really installed with apt-get over overlays of /usr, /etc and /var that
# vanish afterwards, both examples built against /usr and run, and purged.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${RELEASE_BUILD_DIR:-$root/build-release}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "install check: $*" >&2
  exit 1
}

# Runs a program under an Xvfb of its own; its output must have each line given.
run_example() {
  local program=$1
  shift
  local output
  output=$(xvfb-run -a -s "-screen 0 1280x800x24" "$program" 2>&1) ||
    fail "$program failed: $output"
  grep -v -e "^$" -e "a11y bus" <<<"$output" || true
  for line in "$@"; do
    grep -qxF "$line" <<<"$output" || fail "$program did not print '$line'"
  done
}

# Builds examples/NAME out of the tree into $work/NAME-BUILD; extra
# arguments go to cmake's configure step.
build_example() {
  local name=$1 build_name=$2
  shift 2
  cmake -S "$root/examples/$name" -B "$work/$build_name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    "$@" >/dev/null
  cmake --build "$work/$build_name" >/dev/null
}

BUILD_DIR=$build BUILD_TYPE=Release "$root/scripts/build.sh" -DVISTRA_TESTS=OFF

# Install, then move the prefix: nothing may depend on where it was put.
cmake --install "$build" --prefix "$work/installed" >/dev/null
mv "$work/installed" "$work/prefix"
prefix=$work/prefix

build_example web-window web-window -DCMAKE_PREFIX_PATH="$prefix"
build_example host-window host-window -DCMAKE_PREFIX_PATH="$prefix"
run_example "$work/web-window/web-window" "title: Vistra example" "page: the host answered 42"
run_example "$work/host-window/host-window" "title: Embedded page"

# pkg-config gives what the CMake targets give.
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
module=$(pkg-config --variable=module vistra)
[ -f "$module" ] || fail "pkg-config names no module file: $module"
mkdir "$work/pc"
cp "$root/examples/web-window/page.html" "$work/pc/"
# shellcheck disable=SC2046 # the flags are words
c++ -std=c++20 -o "$work/pc/web-window" "$root/examples/web-window/main.cpp" \
  -DVISTRA_MODULE_PATH="\"$module\"" $(pkg-config --cflags --libs vistra) -Wl,-rpath,"$prefix/lib"
# shellcheck disable=SC2046
c++ -std=c++20 -o "$work/pc/host-window" "$root/examples/host-window/main.cpp" \
  -DVISTRA_MODULE_PATH="\"$module\"" $(pkg-config --cflags --libs vistra-duilib)
run_example "$work/pc/web-window" "page: the host answered 42"
unset PKG_CONFIG_PATH

# The Debian package.
rm -f "$build"/vistra_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/vistra_*.deb)
contents=$(dpkg-deb -c "$deb")
for file in ./usr/lib/vistra/libVistra.so ./usr/lib/vistra/zellplugin \
  ./usr/lib/vistra/libevclient.so ./usr/lib/vistra/config/config.cfg \
  ./usr/lib/vistra/resources/skin/web/UIDialog.xml ./usr/lib/vistra/html/html/notfound.html \
  ./usr/include/vistra/IWebUI.h ./usr/include/vistra/VistraVersion.h \
  ./usr/include/vistra/duilib/UIlib.h ./usr/lib/cmake/Vistra/VistraConfig.cmake \
  ./usr/lib/pkgconfig/vistra.pc "./usr/lib/libduilib.so -> vistra/libduilib.so" \
  "./usr/lib/libvistraplatform.so -> vistra/libvistraplatform.so"; do
  grep -qF " $file" <<<"$contents" || fail "the package lacks $file"
done
depends=$(dpkg-deb -f "$deb" Depends)
for package in libwebkit2gtk-4.1-0 libgtk-3-0 libcairo2 libpango-1.0-0 libtinyxml2.6.2v5 \
  libjson-c5 libsqlite3-0 libx11-6 libxext6 libxtst6; do
  grep -q "\b$package\b" <<<"$depends" || fail "the package does not depend on $package"
done
echo "install check: $deb ($(du -h "$deb" | cut -f1))"
echo "  Depends: $depends"

if [ "$(id -u)" -ne 0 ] || ! unshare -m true 2>/dev/null; then
  echo "install check: not root or no mount namespaces: the package was not installed"
  exit 0
fi
# apt-get install and purge over throw-away overlays: the machine is left as
# it was (the dependencies are normally there already: set-up installed them).
system=$work/system
mkdir -p "$system"
unshare -m bash -euo pipefail -s "$deb" "$root" "$system" <<'EOF'
deb=$1 root=$2 system=$3
mount -t tmpfs vistra-overlay "$system"
for dir in usr etc var; do
  mkdir -p "$system/$dir/upper" "$system/$dir/work"
  mount -t overlay overlay \
    -o "lowerdir=/$dir,upperdir=$system/$dir/upper,workdir=$system/$dir/work" "/$dir"
done
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >"$system/apt.log" 2>&1 ||
  { cat "$system/apt.log"; exit 1; }
for name in web-window host-window; do
  cmake -S "$root/examples/$name" -B "$system/$name" -G Ninja >/dev/null
  cmake --build "$system/$name" >/dev/null
done
output=$(xvfb-run -a -s "-screen 0 1280x800x24" "$system/web-window/web-window" 2>&1)
output+=$'\n'$(xvfb-run -a -s "-screen 0 1280x800x24" "$system/host-window/host-window" 2>&1)
grep -v -e "^$" -e "a11y bus" <<<"$output" || true
grep -qxF "page: the host answered 42" <<<"$output"
grep -qxF "title: Embedded page" <<<"$output"
/usr/bin/vistra-host window /usr/lib/vistra/html/html/welcome.html | grep "^title:"
DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq vistra >>"$system/apt.log" 2>&1
[ ! -e /usr/lib/libduilib.so ] && [ ! -e /usr/lib/vistra/libVistra.so ]
EOF
echo "install check: apt-get installed the package under /usr, the examples ran against it, purged"
