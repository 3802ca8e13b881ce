#!/bin/sh
# Registers the IPsec service "VarnookIPsec", which starts IPsec with the tunnels
# of ipsec.conf at boot (stand-in for the service set-up).
# Registry access goes through varnook-reg, which works on the prefix's registry.

reg() { "${VARNOOK_REG:-varnook-reg}" "$@"; }
key='HKLM\SYSTEM\CurrentControlSet\Services\VarnookIPsec'

fail() { echo "startservice: $*" >&2; exit 1; }
command -v "${VARNOOK_REG:-varnook-reg}" >/dev/null 2>&1 ||
    fail "registry tool not found: ${VARNOOK_REG:-varnook-reg}"

# The install folder as the installation registered it.
inst=$(reg query 'HKLM\SOFTWARE\OpenVPN-GUI' /v inst_dir 2>/dev/null | tr -d '\r' |
    sed -n 's/^[[:space:]]*inst_dir[[:space:]][[:space:]]*REG_[A-Z_]*[[:space:]][[:space:]]*//p' | head -n 1)
[ -n "$inst" ] || inst='C:\Program Files\OpenVPN'

reg add "$key" /v DisplayName /t REG_SZ /d "Varnook IPsec tunnels" /f >/dev/null &&
    reg add "$key" /v ImagePath /t REG_SZ /d "\"$inst\\ipsec\\startipsec.bat\"" /f >/dev/null &&
    reg add "$key" /v Type /t REG_DWORD /d 16 /f >/dev/null &&
    reg add "$key" /v Start /t REG_DWORD /d 2 /f >/dev/null &&
    reg add "$key" /v ErrorControl /t REG_DWORD /d 1 /f >/dev/null ||
    fail "could not register the service VarnookIPsec"
echo "Service VarnookIPsec registered (automatic start)"
