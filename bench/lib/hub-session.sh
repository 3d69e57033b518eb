# Shared by the interface benchmarks: builds targets, starts a virtual display and the local
# service with a catalogue of a given size, and signs the hub in. Sourced; uses the driver of
# the end-to-end test for the display, the service and the input.

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build_dir="${VLM_BUILD_DIR:-$root/build}"
app="$build_dir/src/VLMVavezi"
service="$build_dir/tools/local-service/vlm-local-service"
bare="$build_dir/bench/vlm_bare_window"
stopwatch="$build_dir/bench/vlm_wait_for_products"

source "$root/scripts/lib/app-driver.sh"

# The first card's plain background, in window coordinates, and its colour.
first_card_body="516 340"
card_colour=15171d

# hub_build TARGET...: configures once and builds only these targets.
hub_build()
{
    cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    local target
    for target in "$@"; do
        cmake --build "$build_dir" --parallel "$(nproc)" --target "$target" >/dev/null
    done
}

# hub_catalogue FOLDER COUNT: the service's data folder with the demo data, plus COUNT more
# plug-ins without packages when COUNT is above 0.
hub_catalogue()
{
    local folder="$1" count="$2" i category
    mkdir -p "$folder"
    cp -r "$root/tools/local-service/demo/." "$folder/"
    [ "$count" -gt 0 ] || return 0

    # No command substitution per product: with 10 000 of them the forks would take seconds.
    {
        echo '{ "products": ['
        for i in $(seq 1 "$count"); do
            [ "$i" -gt 1 ] && echo ','
            category=plugin
            [ $((i % 4)) -eq 3 ] && category=reaktor
            printf '{"id":"bench-%d","name":"Bench %d","tagline":"A product of the benchmark","description":"",' "$i" "$i"
            printf '"version":"1.0.%d","image":"","price":{"cents":0,"currency":"EUR"},"category":"%s",' $((i % 7)) "$category"
            printf '"for_sale":true,"platforms":["mac","linux"],"install":[]}'
        done
        echo '] }'
    } >"$folder/catalogue.json"
}

# hub_cpu_ticks PID: user + system clock ticks the process has used so far.
hub_cpu_ticks()
{
    awk '{ print $14 + $15 }' "/proc/$1/stat"
}

# hub_memory_kib PID: the process's peak resident memory in KiB.
hub_memory_kib()
{
    awk '/^VmHWM:/ { print $2 }' "/proc/$1/status"
}

# hub_idle_cpu PID SECONDS: the share of one core the process used over SECONDS, in percent.
hub_idle_cpu()
{
    local before after hz
    hz=$(getconf CLK_TCK)
    before=$(hub_cpu_ticks "$1")
    sleep "$2"
    after=$(hub_cpu_ticks "$1")
    echo "scale=2; 100 * ($after - $before) / ($hz * $2)" | bc
}

# hub_products_shown: whether the first card shows in the window.
hub_products_shown()
{
    driver_shows bench-products $first_card_body $card_colour
}

# hub_stats VALUE...: median and spread (minimum and maximum) of the values.
hub_stats()
{
    printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "median %s [%s, %s]", m, v[1], v[NR] }'
}

# hub_median VALUE...: the median alone.
hub_median()
{
    printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
