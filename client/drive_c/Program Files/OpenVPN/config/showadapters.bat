#!/bin/sh
# Adapter lister of the client: rewrites libadap32.dll beside this file with one
# line per virtual network adapter, "TAP-Win32 Adapter V9 {GUID}" (CR LF ends).
# The configurator takes each adapter's identifier from the line's first "{" on.
# Registry access goes through varnook-reg, which works on the prefix's registry.

reg() { "${VARNOOK_REG:-varnook-reg}" "$@"; }
class='HKLM\SYSTEM\CurrentControlSet\Control\Network\{4D36E972-E325-11CE-BFC1-08002BE10318}'

command -v "${VARNOOK_REG:-varnook-reg}" >/dev/null 2>&1 ||
    { echo "showadapters: registry tool not found: ${VARNOOK_REG:-varnook-reg}" >&2; exit 1; }

dir=$(dirname "$0")
list="$dir/libadap32.dll"
tmp="$dir/.libadap32.dll.$$"
trap 'rm -f "$tmp"' EXIT

listing=$(reg query "$class" 2>/dev/null) || {
    # No class key means no adapter installed: an empty list, not an error.
    listing=""
}

printf '%s\n' "$listing" | tr -d '\r' | grep '^HK' | sed '1d; s/.*\\//' | grep '^{' |
    while IFS= read -r id; do
        printf 'TAP-Win32 Adapter V9 %s\r\n' "$id"
    done >"$tmp" || { echo "showadapters: cannot write $tmp" >&2; exit 1; }

# Readers see the old list or the new one, never a half-written file.
mv -f "$tmp" "$list" || { echo "showadapters: cannot replace $list" >&2; exit 1; }
trap - EXIT
