#!/usr/bin/env bash
# Signing of the Windows packages: with a throwaway self-signed code signing
# certificate (VVC_SIGN_PFX, its password in VVC_SIGN_PASSWORD_FILE) our programs, the
# setup, the uninstaller it writes (installed under Wine to get it) and the MSI carry
# a valid SHA-256 Authenticode signature by that certificate, as do the programs in the
# zip; the password shows in no package. Without the variables, nothing is signed.
#   signing_test.sh STAGE VERSION WORK_FOLDER [UNSIGNED_SETUP]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
stage="$(realpath "$1")"
version="$2"
mkdir -p "$3"
work="$(mktemp -d "$(realpath "$3")/signing-XXXXXX")"
unsigned="${4:-}"
bash "$here/../../scripts/deps.sh" openssl osslsigncode nsis wixl zip unzip wine64
fail() { echo "FAILED: $*" >&2; exit 1; }
passed=0

# The certificate, valid for a day, for code signing only.
password="throwaway-$RANDOM-$RANDOM"
printf '%s\n' "$password" >"$work/password"
openssl req -x509 -newkey rsa:2048 -sha256 -days 1 -nodes -subj "/CN=Varnook Velquist Client test signing" \
  -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
  -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -out "$work/signing.pfx" \
  -passout "file:$work/password"

cp -a "$stage" "$work/stage"
start=$(date +%s)
VVC_SIGN_PFX="$work/signing.pfx" VVC_SIGN_PASSWORD_FILE="$work/password" \
  bash "$here/../../packaging/windows/make-packages.sh" "$work/stage" "$version" "$work/dist"
echo "signed packages made in $(( $(date +%s) - start )) s"
name="VarnookVelquistClient-$version"

# A valid signature by the test certificate, with a SHA-256 digest.
verify() {
  local out
  out="$(osslsigncode verify -CAfile "$work/cert.pem" -in "$1" 2>&1)" || { echo "$out" >&2; fail "$2: no valid signature"; }
  grep -q "Signature verification: ok" <<<"$out" || { echo "$out" >&2; fail "$2: the signature does not verify"; }
  grep -q "Message digest algorithm *: *SHA256" <<<"$out" || { echo "$out" >&2; fail "$2: not a SHA-256 signature"; }
  grep -q "Varnook Velquist Client test signing" <<<"$out" || fail "$2: not signed by the test certificate"
}
for f in varnook-client.exe varnook.exe; do verify "$work/stage/$f" "$f"; done
verify "$work/dist/$name-setup.exe" "the setup"
verify "$work/dist/$name-x64.msi" "the MSI"
mkdir "$work/unzipped" && (cd "$work/unzipped" && unzip -q "$work/dist/$name-win64.zip")
for f in varnook-client.exe varnook.exe; do verify "$work/unzipped/$name-win64/$f" "$f in the zip"; done
for f in "$work"/dist/*; do
  ! grep -qaF "$password" "$f" || fail "$(basename "$f") holds the password"
done
passed=$((passed + 1))

# The uninstaller exists only once the setup writes it.
. "$here/../../scripts/wine-machine.sh" "$work" wine
wine_machine_start
"$wine" "$work/dist/$name-setup.exe" /S </dev/null >/dev/null 2>&1 || fail "the signed setup did not install"
uninstaller="$WINEPREFIX/drive_c/Program Files/Varnook Velquist Client/Uninstall.exe"
for _ in $(seq 100); do [ -f "$uninstaller" ] && break; sleep 0.2; done
verify "$uninstaller" "the uninstaller"
wine_machine_end
trap - EXIT
passed=$((passed + 1))

# Without the variables the packages are not signed.
if [ -n "$unsigned" ]; then
  ! osslsigncode verify -in "$unsigned" >/dev/null 2>&1 || fail "an unsigned build's setup carries a signature"
  passed=$((passed + 1))
fi
rm -rf "$work"
echo "signing test: $passed passed, 0 failed"
