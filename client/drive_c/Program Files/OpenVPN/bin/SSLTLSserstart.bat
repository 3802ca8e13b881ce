#!/bin/sh
# Registers the SSL/TLS tunnel service "SSLTLS" (stand-in for the service set-up).
# The configurator writes the service's ImagePath once this has run.
# Registry access goes through varnook-reg, which works on the prefix's registry.

reg() { "${VARNOOK_REG:-varnook-reg}" "$@"; }
key='HKLM\SYSTEM\CurrentControlSet\Services\SSLTLS'

fail() { echo "SSLTLSserstart: $*" >&2; exit 1; }
command -v "${VARNOOK_REG:-varnook-reg}" >/dev/null 2>&1 ||
    fail "registry tool not found: ${VARNOOK_REG:-varnook-reg}"

reg add "$key" /v DisplayName /t REG_SZ /d "SSL/TLS tunnel service" /f >/dev/null &&
    reg add "$key" /v Type /t REG_DWORD /d 16 /f >/dev/null &&
    reg add "$key" /v Start /t REG_DWORD /d 2 /f >/dev/null &&
    reg add "$key" /v ErrorControl /t REG_DWORD /d 1 /f >/dev/null ||
    fail "could not register the service SSLTLS"
echo "Service SSLTLS registered (automatic start)"
