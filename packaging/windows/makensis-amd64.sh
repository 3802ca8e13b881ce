#!/bin/sh
# makensis for a 64-bit setup (CPack cannot pass an argument holding a space).
exec makensis "-XTarget amd64-unicode" "$@"
