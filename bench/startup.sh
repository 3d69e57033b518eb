#!/usr/bin/env bash
# Time from exec to the first products on screen, with a stored session and PRODUCTS cached
# products, against the time from exec to the first frame of a bare JUCE window of the same
# size (vlm_bare_window), both on the same stopwatch, in interleaved runs. For each catalogue
# the hub is signed in once (its session goes to a private secret store, its catalogue to its
# cache), then started RUNS times, alternating with the bare window.
# Usage: bench/startup.sh [RUNS] [PRODUCTS...]     (defaults: 10 runs; 200 and 10000 products)
# With VLM_BASELINE_APP set to another build's VLMVavezi (the build before a change), that
# build runs too, interleaved with the other two, and is reported beside them.
set -euo pipefail

runs="${1:-10}"
[ $# -gt 0 ] && shift
[ $# -gt 0 ] || set -- 200 10000

# Each catalogue gets a secret store, a display and a home of its own: a session stored with
# one must not sign the hub in, or keep it out, with the next.
if [ $# -gt 1 ]; then
    for products in "$@"; do
        VLM_BENCH_IN_SESSION="" "$0" "$runs" "$products"
    done
    exit 0
fi
products="$1"

# The session is kept in a secret store of the benchmark's own.
if [ -z "${VLM_BENCH_IN_SESSION:-}" ]; then
    export VLM_BENCH_IN_SESSION=1
    exec dbus-run-session -- "$(cd "$(dirname "$0")/.." && pwd)/scripts/with-keyring" "$0" "$runs" "$products"
fi

source "$(dirname "$0")/lib/hub-session.sh"

hub_build VLMVavezi vlm-local-service vlm_wait_for_products vlm_bare_window

work=$(mktemp -d)
trap 'driver_stop; rm -rf "$work"' EXIT
export HOME="$work/home" VLM_LANG=fr DRIVER_SHOTS="$work/shots"
unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME
mkdir -p "$HOME"

driver_start_display
hub_catalogue "$work/service" "$products"
driver_start_service "$service" "$work/service"

# Once by hand: sign in, let the catalogue reach the cache, quit through the close box.
driver_start_app "$app"
driver_sign_in demo@velmora.example velmora-demo
driver_wait_for 30 hub_products_shown || { echo "the products did not show" >&2; exit 1; }
sleep 2
driver_click 978 22
wait "$DRIVER_APP_PID" 2>/dev/null || true
DRIVER_APP_PID=""

# The bare window is painted all over in the hub's background colour; the same point of it
# counts as its first frame.
hub_run() { "$stopwatch" "VLM Vavezi" $first_card_body $card_colour 20000 "$app"; }
bare_run() { "$stopwatch" "VLM Bare Window" $first_card_body 0b0c0f 20000 "$bare"; }
baseline="${VLM_BASELINE_APP:-}"
baseline_run() { "$stopwatch" "VLM Vavezi" $first_card_body $card_colour 20000 "$baseline"; }

hub_times=() bare_times=() baseline_times=()
for i in $(seq "$runs"); do
    # Alternate which goes first, so neither always starts right after the other.
    if [ $((i % 2)) -eq 0 ]; then
        hub_times+=("$(hub_run)"); bare_times+=("$(bare_run)")
        [ -z "$baseline" ] || baseline_times+=("$(baseline_run)")
    else
        [ -z "$baseline" ] || baseline_times+=("$(baseline_run)")
        bare_times+=("$(bare_run)"); hub_times+=("$(hub_run)")
    fi
done

hub_ms=$(hub_median "${hub_times[@]}")
bare_ms=$(hub_median "${bare_times[@]}")
echo "$products cached products, $runs interleaved runs"
echo "hub: exec to products on screen, ms: $(hub_stats "${hub_times[@]}")"
echo "bare window: exec to first frame, ms: $(hub_stats "${bare_times[@]}")"
printf 'ratio hub / bare window: %.2f (goal: 1.25 or less, with 200 and with 10000 products)\n' "$(echo "scale=4; $hub_ms / $bare_ms" | bc)"
if [ -n "$baseline" ]; then
    echo "baseline build ($baseline): exec to products on screen, ms: $(hub_stats "${baseline_times[@]}")"
    printf 'ratio baseline / bare window: %.2f\n' "$(echo "scale=4; $(hub_median "${baseline_times[@]}") / $bare_ms" | bc)"
fi
