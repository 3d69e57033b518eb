#!/usr/bin/env bash
# What each 4 Hz refresh of the interface costs, headless: rebuild() alone and rebuild() with
# a paint of the whole window, for 200 and 1000 products, none or all of them installed.
# Usage: bench/ui-rebuild.sh [ROUNDS]
set -euo pipefail
source "$(dirname "$0")/lib/hub-session.sh"

hub_build vlm_bench_ui
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The hub asks the desktop's secret store for a session at start: a private one answers.
dbus-run-session -- "$root/scripts/with-keyring" "$build_dir/bench/vlm_bench_ui" "$scratch" "${1:-300}"
echo "goal: rebuild() 2 ms or less with 1000 products, installed or not"
