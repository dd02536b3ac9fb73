#!/usr/bin/env bash
# Sets up the machine, builds the four modules and the updater into dist/ and validates them.
source "$(dirname "$0")/scripts/common.sh"
build_windows
prepare_wine
ctest --preset windows -R '^validate_'
echo "Built into $root/dist:"
ls dist
