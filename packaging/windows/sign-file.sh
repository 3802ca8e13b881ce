#!/usr/bin/env bash
# Signs one Windows file in place (an exe, a DLL, an MSI) with Authenticode, SHA-256:
#   sign-file.sh FILE
# The certificate and key come from VVC_SIGN_PFX, its password from the first line of
# VVC_SIGN_PASSWORD_FILE (never the command line, which other users can see);
# VVC_SIGN_TIMESTAMP_URL, when set, names an RFC 3161 time stamp server.
set -euo pipefail
file="$1"
signed="$(mktemp "$(dirname "$file")/.signing-XXXXXX")"
trap 'rm -f "$signed"' EXIT
rm -f "$signed"
osslsigncode sign -pkcs12 "$VVC_SIGN_PFX" -readpass "$VVC_SIGN_PASSWORD_FILE" -h sha256 \
  -n "Varnook Velquist Client" ${VVC_SIGN_TIMESTAMP_URL:+-ts "$VVC_SIGN_TIMESTAMP_URL"} \
  -in "$file" -out "$signed" >/dev/null
cat "$signed" >"$file"  # in place: the file keeps its mode
