#!/usr/bin/env bash
# Builds OpenSSL's libcrypto for 64-bit Windows, static, from Debian's own source
# package, once, into a cache folder outside the checkout, and prints that folder:
#   ${XDG_CACHE_HOME:-~/.cache}/varnook-client/win64-openssl-<version>-<options hash>/
# (include/, lib/libcrypto.a, LICENSE.txt, VERSIONS). Later runs find it there and build
# nothing; to take a newer Debian release, remove the folder. The sources come through
# `apt-get source` with a private sources list and state folder: the machine's apt
# setup is untouched. Everything it says goes to standard error; standard output is
# the folder alone.
set -euo pipefail
# Read whole before it runs: a long build must not pick up an edit of this file.
{
cd "$(dirname "$0")/.."
exec 3>&1 1>&2

bash scripts/deps.sh gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 make perl dpkg-dev

# Static, no tests; libssl comes along with the library targets and is not used. The
# ciphers stay as they are (encrypted keys), and the legacy provider is built into
# libcrypto (no-module): old encrypted keys need it, and no module DLL ships.
ssl_options=(mingw64 --cross-compile-prefix=x86_64-w64-mingw32- CC=gcc-posix no-shared
  no-module no-tests)
# Where libcrypto looks for openssl.cnf, engines and modules on Windows. Left alone, it
# would be the build folder (/home/<user>/.cache/..., on Windows C:\home\<user>\...,
# which any user may create), read by a program that runs as administrator: OpenSSL's
# own defaults for 64-bit Windows instead, which only administrators may write.
ssl_dirs=("OPENSSLDIR=C:/Program Files/Common Files/SSL"
  "ENGINESDIR=C:/Program Files/OpenSSL/lib/engines-3"
  "MODULESDIR=C:/Program Files/OpenSSL/lib/ossl-modules")
# The key changes with the options and the compiler; the version is in the name, that
# of the Debian source the first run found.
key_text="${ssl_options[*]} | ${ssl_dirs[*]} | $(x86_64-w64-mingw32-gcc-posix -dumpversion)"
key="$(printf '%s' "$key_text" | sha256sum | cut -c1-12)"
cache_root="${XDG_CACHE_HOME:-$HOME/.cache}/varnook-client"

# Of several versions built with these options, the newest.
found="$(for d in "$cache_root"/win64-openssl-*-"$key"; do
  if [ -f "$d/.complete" ]; then echo "$d"; fi
done | sort -V | tail -1)"
if [ -n "$found" ]; then
  echo "$found" >&3
  exit 0
fi

mkdir -p "$cache_root"
work="$(mktemp -d "$cache_root/build-XXXXXX")"
trap 'rm -rf "$work"' EXIT

# Debian's sources, through a private apt setup.
. scripts/debian-source.sh
debian_source_download "$work" openssl
src="$work/src"
dsc="$(ls "$src"/openssl_*.dsc)"
version="$(basename "$dsc" .dsc)"
version="${version#openssl_}"
upstream="${version%%-*}"
out="$cache_root/win64-openssl-$upstream-$key"
# Debian's patches (debian/patches) are applied on unpacking.
dpkg-source --no-check -x "$dsc" "$src/openssl" >/dev/null

echo "Building OpenSSL $upstream (libcrypto) for Windows into $out (once; about 6 minutes on 2 cores)."
stage="$work/out"
(cd "$src/openssl" && ./Configure "${ssl_options[@]}" --prefix="$stage" --libdir=lib) \
  >"$work/configure.log" 2>&1 || {
  tail -40 "$work/configure.log" >&2
  exit 1
}
make -C "$src/openssl" -j"$(nproc)" "${ssl_dirs[@]}" build_libs >"$work/build.log" 2>&1 || {
  grep -B2 -A12 -i "error" "$work/build.log" | head -80 >&2
  exit 1
}
make -C "$src/openssl" "${ssl_dirs[@]}" install_dev >/dev/null
# The pkg-config files name the build folder, which is gone; nothing here reads them.
rm -rf "$stage/lib/pkgconfig"

# The licence goes with the programs that link it in.
cp "$src/openssl/LICENSE.txt" "$stage/LICENSE.txt"
printf 'openssl %s (Debian %s)\n' "$upstream" "$(basename "$dsc" .dsc)" >"$stage/VERSIONS"

rm -rf "$out"
mv "$stage" "$out"
touch "$out/.complete"
echo "$out" >&3
exit 0
}
