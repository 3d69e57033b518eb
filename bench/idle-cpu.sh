#!/usr/bin/env bash
# The idle cost of the signed-in hub in a real window under Xvfb, with the stock demo
# catalogue and with 200 more products, beside a bare JUCE window of the same size; runs
# interleaved, each measured over SECONDS once the window has settled.
# Usage: bench/idle-cpu.sh [SECONDS] [RUNS]
set -euo pipefail
source "$(dirname "$0")/lib/hub-session.sh"

seconds="${1:-30}"
runs="${2:-3}"
hub_build VLMVavezi vlm-local-service vlm_bare_window

work=$(mktemp -d)
trap 'driver_stop; rm -rf "$work"' EXIT
export HOME="$work/home" VLM_LANG=fr DRIVER_SHOTS="$work/shots"
unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME
driver_start_display

declare -A cpu memory

for run in $(seq "$runs"); do
    for side in bare stock 200; do
        rm -rf "$HOME" "$work/service"
        mkdir -p "$HOME"

        if [ "$side" = bare ]; then
            "$bare" &
            pid=$!
            sleep 3
        else
            hub_catalogue "$work/service" "$([ "$side" = stock ] && echo 0 || echo 200)"
            driver_start_service "$service" "$work/service"
            driver_start_app "$app"
            driver_sign_in demo@velmora.example velmora-demo
            driver_wait_for 30 hub_products_shown || { echo "the products did not show" >&2; exit 1; }
            pid=$DRIVER_APP_PID
            sleep 3
        fi

        cpu[$side]+="$(hub_idle_cpu "$pid" "$seconds") "
        memory[$side]+="$(( $(hub_memory_kib "$pid") / 1024 )) "

        if [ "$side" = bare ]; then
            kill "$pid"
            wait "$pid" 2>/dev/null || true
        else
            kill "$DRIVER_APP_PID" "$DRIVER_SERVICE_PID"
            wait "$DRIVER_APP_PID" "$DRIVER_SERVICE_PID" 2>/dev/null || true
            DRIVER_APP_PID="" DRIVER_SERVICE_PID=""
        fi
    done
done

baseline=$(hub_median ${cpu[bare]})
for side in bare stock 200; do
    median=$(hub_median ${cpu[$side]})
    ratio=$(printf "%.2f" "$(echo "scale=4; $median / ($baseline + 0.0001)" | bc)")
    printf '%-6s cpu %% of a core: %s  ratio to bare %s  peak memory MB: %s\n' \
        "$side" "$(hub_stats ${cpu[$side]})" "$ratio" "$(hub_stats ${memory[$side]})"
done
echo "goals: ratio 1.25 or less with both catalogues; peak memory 50 MB or less"
