#!/bin/sh
# Removes the IPsec service "VarnookIPsec" (stand-in for the service set-up).
# Removing a service that is not registered is not an error.
# Registry access goes through varnook-reg, which works on the prefix's registry.

reg() { "${VARNOOK_REG:-varnook-reg}" "$@"; }
key='HKLM\SYSTEM\CurrentControlSet\Services\VarnookIPsec'

fail() { echo "deleteservice: $*" >&2; exit 1; }
command -v "${VARNOOK_REG:-varnook-reg}" >/dev/null 2>&1 ||
    fail "registry tool not found: ${VARNOOK_REG:-varnook-reg}"

if reg query "$key" >/dev/null 2>&1; then
    reg delete "$key" /f >/dev/null || fail "could not remove the service VarnookIPsec"
    echo "Service VarnookIPsec removed"
else
    echo "Service VarnookIPsec is not registered"
fi
