#!/usr/bin/env bash
# What one keystroke in the search field costs with 1000 and 10 000 products, against the
# same keystroke with no products, in a window on a virtual screen: the field, the grid's
# filtering and layout, and a paint of the whole window.
# Usage: bench/search-keystroke.sh [ROUNDS]
set -euo pipefail
source "$(dirname "$0")/lib/hub-session.sh"

hub_build vlm_bench_search
scratch=$(mktemp -d)
trap 'driver_stop; rm -rf "$scratch"' EXIT
driver_start_display
mkdir -p "$scratch/home"
export HOME="$scratch/home" VLM_API="http://127.0.0.1:9"
unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME

# The hub asks the desktop's secret store for a session at start: a private one answers.
dbus-run-session -- "$root/scripts/with-keyring" "$build_dir/bench/vlm_bench_search" "$scratch" "${1:-20}"
echo "goal: 16 ms or less per keystroke with 10000 products"
