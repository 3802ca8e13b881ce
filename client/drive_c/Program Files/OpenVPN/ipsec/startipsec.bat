#!/bin/sh
# Starts IPsec with the tunnels of ipsec.conf beside this file (stand-in for the
# client's IPsec tool) and logs the start to <windir>\debug\oakley.log, the log
# that the configurator's "IPsec log" opens.
# Registry access goes through varnook-reg, which works on the prefix's registry.

reg() { "${VARNOOK_REG:-varnook-reg}" "$@"; }

fail() { echo "startipsec: $*" >&2; exit 1; }
command -v "${VARNOOK_REG:-varnook-reg}" >/dev/null 2>&1 ||
    fail "registry tool not found: ${VARNOOK_REG:-varnook-reg}"

windir=$(reg query 'HKLM\SOFTWARE\OpenVPN-GUI' /v windir 2>/dev/null | tr -d '\r' |
    sed -n 's/^[[:space:]]*windir[[:space:]][[:space:]]*REG_[A-Z_]*[[:space:]][[:space:]]*//p' | head -n 1)
[ -n "$windir" ] || windir='C:\Windows'

log=$(reg nativepath "$windir\\debug\\oakley.log") && [ -n "$log" ] ||
    fail "cannot find the log folder of $windir"
mkdir -p "$(dirname "$log")" || fail "cannot create the folder of $log"

# A connection section starts with a line "conn <name>"; lines end at CR LF or a CR.
conf="$(dirname "$0")/ipsec.conf"
if [ -f "$conf" ]; then
    count=$(tr '\r' '\n' <"$conf" | grep -c '^conn ')
    what="IPsec started with $count tunnel(s) of ipsec.conf"
else
    what="IPsec started without tunnels: there is no ipsec.conf"
fi

printf '%s %s\r\n' "$(date '+%Y-%m-%d %H:%M:%S')" "$what" >>"$log" ||
    fail "cannot write $log"
