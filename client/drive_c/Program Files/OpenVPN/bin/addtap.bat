#!/bin/sh
# Adapter installer of the client (stand-in for the virtual adapter driver's setup).
# Installs one more virtual network adapter: a new adapter key under the network
# class key, whose connection gets the first free name "LAN-<n>". The configurator
# later renames that connection after the new tunnel.
# Registry access goes through varnook-reg, which works on the prefix's registry.

reg() { "${VARNOOK_REG:-varnook-reg}" "$@"; }
class='HKLM\SYSTEM\CurrentControlSet\Control\Network\{4D36E972-E325-11CE-BFC1-08002BE10318}'

fail() { echo "addtap: $*" >&2; exit 1; }

command -v "${VARNOOK_REG:-varnook-reg}" >/dev/null 2>&1 ||
    fail "registry tool not found: ${VARNOOK_REG:-varnook-reg}"

# Identifiers ("{GUID}") of the adapters installed so far: the subkeys of the class key.
adapters() {
    reg query "$class" 2>/dev/null | tr -d '\r' | grep '^HK' | sed '1d; s/.*\\//'
}

# Data of the REG_SZ value "Name" of an adapter's connection key, or nothing.
connection_name() {
    reg query "$class\\$1\\Connection" /v Name 2>/dev/null | tr -d '\r' |
        sed -n 's/^[[:space:]]*Name[[:space:]][[:space:]]*REG_[A-Z_]*[[:space:]][[:space:]]*//p' | head -n 1
}

new_guid() {
    if [ -r /proc/sys/kernel/random/uuid ]; then
        cat /proc/sys/kernel/random/uuid
    else
        od -An -N16 -tx1 /dev/urandom | tr -d ' \n' |
            sed 's/^\(........\)\(....\)\(....\)\(....\)\(............\)$/\1-\2-\3-\4-\5/'
    fi | tr 'abcdef' 'ABCDEF'
}

used=$(for a in $(adapters); do connection_name "$a"; done)

n=1
while printf '%s\n' "$used" | grep -qx "LAN-$n"; do
    n=$((n + 1))
done

guid="{$(new_guid)}"
case "$guid" in
    \{????????-????-????-????-????????????\}) ;;
    *) fail "could not make an adapter identifier" ;;
esac

# The driver takes a moment to install.
sleep 1

reg add "$class\\$guid\\Connection" /v Name /t REG_SZ /d "LAN-$n" /f >/dev/null ||
    fail "could not register the adapter $guid"
reg add "$class\\$guid\\Connection" /v PnpInstanceID /t REG_SZ /d "ROOT\\NET\\$(printf '%04d' "$((n - 1))")" /f >/dev/null ||
    fail "could not register the adapter $guid"
echo "Installed TAP-Win32 Adapter V9 $guid as LAN-$n"
