#!/usr/bin/env bash
# Builds Qt (qtbase) and libzip for 64-bit Windows from Debian's own source packages,
# once, into a cache folder outside the checkout, and prints that folder:
#   ${XDG_CACHE_HOME:-~/.cache}/varnook-client/win64-<versions>-<options hash>/{qt,libzip}
# Later runs find it there and build nothing. The sources come through `apt-get source`
# with a private sources list and state folder: the machine's apt setup is untouched.
# Everything it says goes to standard error; standard output is the folder alone.
set -euo pipefail
# Read whole before it runs: a long build must not pick up an edit of this file.
{
cd "$(dirname "$0")/.."
exec 3>&1 1>&2

bash scripts/deps.sh cmake ninja-build g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix \
  libz-mingw-w64-dev qt6-base-dev qt6-base-dev-tools libzip-dev dpkg-dev

# The cross build runs the host Qt's tools (moc, rcc, uic), so the sources must be of
# the host Qt's upstream version.
host_qt="$(dpkg-query -W -f='${Version}' qt6-base-dev)"
qt_upstream="${host_qt%%+*}"
qt_upstream="${qt_upstream#*:}"
# The Windows libzip is of the host's version (the source package the host's libzip-dev comes from).
zip_version="$(dpkg-query -W -f='${source:Version}' libzip-dev)"
zip_upstream="${zip_version%%-*}"

toolchain="$PWD/cmake/mingw-w64-x86_64.cmake"
qt_options=(-release -shared -nomake examples -nomake tests -no-pkg-config -no-icu -no-dbus
  -no-opengl -qt-zlib -qt-pcre -qt-libpng -no-libjpeg -qt-freetype -qt-harfbuzz
  -qt-doubleconversion -no-feature-network -no-feature-sql -no-feature-printsupport
  -no-feature-xml -no-feature-concurrent -no-feature-androiddeployqt -no-feature-tabletevent)
zip_options=(-DBUILD_SHARED_LIBS=OFF -DENABLE_WINDOWS_CRYPTO=ON -DENABLE_OPENSSL=OFF
  -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_COMMONCRYPTO=OFF -DENABLE_BZIP2=OFF
  -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF
  -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF)
# The key changes with the versions, the options, the compiler and the way the
# compiler's runtime is linked (statically, by the toolchain file, into every DLL).
key_text="${qt_options[*]} | ${zip_options[*]} | runtime static, plugins too | $(x86_64-w64-mingw32-g++-posix -dumpversion)"
key="$(printf '%s' "$key_text" | sha256sum | cut -c1-12)"
cache_root="${XDG_CACHE_HOME:-$HOME/.cache}/varnook-client"
out="$cache_root/win64-qtbase-$qt_upstream-libzip-$zip_upstream-$key"

if [ -f "$out/.complete" ]; then
  echo "$out" >&3
  exit 0
fi

echo "Building Qt $qt_upstream and libzip $zip_upstream for Windows into $out (once; about 20 to 30 minutes on 2 cores)."
mkdir -p "$cache_root"
work="$(mktemp -d "$cache_root/build-XXXXXX")"
trap 'rm -rf "$work"' EXIT

# Debian's sources, through a private apt setup.
. scripts/debian-source.sh
debian_source_download "$work" qt6-base libzip
src="$work/src"
qt_dsc="$(ls "$src"/qt6-base_*.dsc)"
zip_dsc="$(ls "$src"/libzip_*.dsc)"
case "$(basename "$qt_dsc")" in
  qt6-base_"$qt_upstream"*) ;;
  *) echo "The source $(basename "$qt_dsc") is not of the host Qt's version $qt_upstream." >&2; exit 1 ;;
esac
dpkg-source --no-check -x "$qt_dsc" "$src/qtbase" >/dev/null
dpkg-source --no-check -x "$zip_dsc" "$src/libzip" >/dev/null

stage="$work/out"
mkdir -p "$stage"

# libzip first: a minute. Its CMake files do not look for zlib themselves.
cmake -S "$src/libzip" -B "$work/libzip-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$stage/libzip" \
  "${zip_options[@]}" >/dev/null
cmake --build "$work/libzip-build" -j"$(nproc)" >/dev/null
cmake --install "$work/libzip-build" >/dev/null

# Qt: the host Qt's tools, Debian's sources, no examples or tests. Precompiled headers
# halve the time and cost 2 GB of build tree, which goes when the build ends.
mkdir -p "$work/qt-build"
(cd "$work/qt-build" && "$src/qtbase/configure" -prefix "$stage/qt" -qt-host-path /usr \
  "${qt_options[@]}" -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake) >"$work/qt-configure.log" 2>&1 || {
  tail -40 "$work/qt-configure.log" >&2
  exit 1
}
cmake --build "$work/qt-build" -j"$(nproc)" >"$work/qt-build.log" 2>&1 || {
  grep -B2 -A12 "FAILED" "$work/qt-build.log" | head -80 >&2
  exit 1
}
cmake --install "$work/qt-build" >/dev/null

# Qt's licence texts go with the DLLs we ship.
mkdir -p "$stage/qt/licenses"
cp "$src/qtbase/LICENSES/"* "$stage/qt/licenses/" 2>/dev/null || true
cp "$src/libzip/LICENSE" "$stage/libzip/LICENSE" 2>/dev/null || true
printf 'qtbase %s (Debian %s)\nlibzip %s\n' "$qt_upstream" "$(basename "$qt_dsc" .dsc)" "$(basename "$zip_dsc" .dsc)" >"$stage/VERSIONS"

rm -rf "$out"
mv "$stage" "$out"
touch "$out/.complete"
echo "$out" >&3
exit 0
}
