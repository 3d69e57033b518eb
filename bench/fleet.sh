#!/usr/bin/env bash
# A million hubs through an outage of the service, in virtual time, on the hub's own refresh
# plan: the requests per 10 s before and after the jitter, how soon the hubs are back, how
# many were signed out. Writes the curves to build/bench/fleet.png (or $VLM_FLEET_PNG).
# Usage: bench/fleet.sh [HUBS] [SEED]
set -euo pipefail
source "$(dirname "$0")/lib/hub-session.sh"

hub_build vlm_bench_fleet
png=${VLM_FLEET_PNG:-$build_dir/bench/fleet.png}
"$build_dir/bench/vlm_bench_fleet" --hubs "${1:-1000000}" --seed "${2:-20270103}" --png "$png"
