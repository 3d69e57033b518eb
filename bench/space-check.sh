#!/usr/bin/env bash
# What the free-space check costs an install: SpaceCheck::check over a work folder and three
# destinations, against bare statvfs calls of the same folders, side by side.
# Usage: bench/space-check.sh [ROUNDS]
set -euo pipefail
source "$(dirname "$0")/lib/hub-session.sh"

hub_build vlm_bench_space_check
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$build_dir/bench/vlm_bench_space_check" "$scratch" "${1:-2000}"
