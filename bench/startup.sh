#!/usr/bin/env bash
# Time from exec to the first products on screen, with a stored session and 200 cached
# products: the hub is signed in once (its session goes to a private secret store, its
# catalogue to its cache), then started RUNS times.
# Usage: bench/startup.sh [RUNS]
set -euo pipefail

# The session is kept in a secret store of the benchmark's own.
if [ -z "${VLM_BENCH_IN_SESSION:-}" ]; then
    export VLM_BENCH_IN_SESSION=1
    exec dbus-run-session -- "$(cd "$(dirname "$0")/.." && pwd)/scripts/with-keyring" "$0" "$@"
fi

source "$(dirname "$0")/lib/hub-session.sh"

runs="${1:-10}"
hub_build VLMVavezi vlm-local-service vlm_wait_for_products

work=$(mktemp -d)
trap 'driver_stop; rm -rf "$work"' EXIT
export HOME="$work/home" VLM_LANG=fr DRIVER_SHOTS="$work/shots"
unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME
mkdir -p "$HOME"

driver_start_display
hub_catalogue "$work/service" 200
driver_start_service "$service" "$work/service"

# Once by hand: sign in, let the catalogue reach the cache, quit through the close box.
driver_start_app "$app"
driver_sign_in demo@velmora.example velmora-demo
driver_wait_for 30 hub_products_shown || { echo "the products did not show" >&2; exit 1; }
sleep 2
driver_click 978 22
wait "$DRIVER_APP_PID" 2>/dev/null || true
DRIVER_APP_PID=""

times=()
for _ in $(seq "$runs"); do
    times+=("$("$stopwatch" "VLM Vavezi" $first_card_body $card_colour 20000 "$app")")
done

echo "exec to products on screen, ms: $(hub_stats "${times[@]}")"
echo "goal: 300 ms or less"
