#!/usr/bin/env bash
# The Windows packages from a staged installation (the files as installed, made by
# scripts/package-windows.sh):
#   make-packages.sh STAGE VERSION OUT_FOLDER [KINDS]
# gives (KINDS: some of "setup msi zip", all by default) OUT_FOLDER/VarnookVelquistClient-VERSION-setup.exe (NSIS),
#       OUT_FOLDER/VarnookVelquistClient-VERSION-x64.msi   (wixl, for deployment tools),
#       OUT_FOLDER/VarnookVelquistClient-VERSION-win64.zip (portable).
# With VVC_SIGN_PFX (a .pfx file) and VVC_SIGN_PASSWORD_FILE (its password, first line)
# set, our programs in STAGE, the setup, its uninstaller and the MSI are signed
# (Authenticode, SHA-256); VVC_SIGN_TIMESTAMP_URL adds an RFC 3161 time stamp.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
stage="$(realpath "$1")"
version="$2"
out="$(mkdir -p "$3" && realpath "$3")"
kinds=" ${4:-setup msi zip} "
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "make-packages.sh: the version is X.Y.Z, not '$version'" >&2; exit 2; }
[ -f "$stage/varnook-client.exe" ] || { echo "make-packages.sh: no varnook-client.exe in $stage" >&2; exit 2; }
name="VarnookVelquistClient-$version"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

sign=""
if [ -n "${VVC_SIGN_PFX:-}" ] || [ -n "${VVC_SIGN_PASSWORD_FILE:-}" ]; then
  [ -f "${VVC_SIGN_PFX:-}" ] && [ -f "${VVC_SIGN_PASSWORD_FILE:-}" ] || {
    echo "make-packages.sh: signing needs both VVC_SIGN_PFX and VVC_SIGN_PASSWORD_FILE, as files" >&2; exit 2; }
  sign="$here/sign-file.sh"
  # Our own programs; Qt's DLLs and plugins are shipped as their makers built them.
  for f in varnook-client.exe varnook.exe; do
    [ -f "$stage/$f" ] && "$sign" "$stage/$f"
  done
fi

# The uninstaller's list: every staged file, then the folders, deepest first.
(
  cd "$stage"
  find . -type f ! -name Uninstall.exe | sed 's|^\./||' | sort | while IFS= read -r f; do
    printf 'Delete "$INSTDIR\\%s"\n' "${f//\//\\}"
  done
  find . -mindepth 1 -type d | sed 's|^\./||' | sort -r | while IFS= read -r d; do
    printf 'RMDir "$INSTDIR\\%s"\n' "${d//\//\\}"
  done
) >"$work/files.nsh"
size_kb=$(du -sk "$stage" | cut -f1)

rm -f "$out/$name-setup.exe" "$out/$name-x64.msi" "$out/$name-win64.zip"
if [[ "$kinds" == *" setup "* ]]; then
  makensis -V2 -NOCD -DVERSION="$version" -DSTAGE="$stage" -DFILES="$work/files.nsh" -DSIZE_KB="$size_kb" \
    -DICON="$here/../../src/app/varnook-client.ico" -DOUTFILE="$out/$name-setup.exe" \
    ${sign:+-DSIGN="$sign"} "$here/setup.nsi" >"$work/makensis.log" ||
    { cat "$work/makensis.log" >&2; exit 1; }
fi

# The MSI: every staged file a component of its own folder (wixl-heat), beside the
# product's own description (varnook-client.wxs).
if [[ "$kinds" == *" msi "* ]]; then
  (cd "$stage" && find . -type f | sed 's|^\./||' | sort) |
    wixl-heat --prefix "" --directory-ref INSTALLDIR --component-group ProgramFiles --var var.Stage --win64 \
      >"$work/files.wxs"
  # wixl takes the sources' paths relative to the current folder.
  ln -s "$stage" "$work/stage"
  cp "$here/../../src/app/varnook-client.ico" "$here/varnook-client.wxs" "$work/"
  IFS=. read -r major minor patch <<<"$version"
  (cd "$work" && wixl --arch x64 -D Win64=yes -D Version="$version" -D NextVersion="$major.$minor.$((patch + 1))" -D Stage=stage -D Icon=varnook-client.ico \
    -o "$out/$name-x64.msi" varnook-client.wxs files.wxs)
  [ -z "$sign" ] || "$sign" "$out/$name-x64.msi"
fi

# The portable zip: one folder holding the program and what it needs.
[[ "$kinds" == *" zip "* ]] || exit 0
mkdir "$work/zip" && cp -a "$stage" "$work/zip/$name-win64"
(cd "$work/zip" && zip -qr -X "$out/$name-win64.zip" "$name-win64")
