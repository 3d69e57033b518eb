#!/usr/bin/env bash
# The hub's update of the generated library (256 stored files of 4 MiB, 1 GiB) from version
# 1.0.0 to 2.0.0, which changes 3 files and adds 1, with the manifest the download information
# announces: what it fetches, how long it takes and how much disk it takes on the way, against
# a whole install of version 2.0.0 into an empty folder.
#
# Each run installs version 1.0.0 into a fresh scratch folder (untimed), then updates it with
# Installer::install; the whole install goes before or after it, in turn. The bytes are what
# the local service's access log says it sent for the update's requests (manifest, ranges or
# the whole package); the peak extra disk is the most the files below the scratch folder
# (downloads, registry, destinations) took beyond what they took before, sampled every 5 ms on
# a thread of the driver.
#
#   bench/partial-update.sh [RUNS]      (default: 5)
#
# Goals: bytes 1.02 x the changed and added entries' bytes + 1 MiB or less; the update's time
# 0.10 x the whole install's or less (medians); the highest peak extra disk the changed bytes
# + 64 MiB or less. Exits non-zero when one is missed.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib/generated-library.sh

runs="${1:-5}"
library_prepare

library_serve lib 256:1024
download_info 1 "$work/v1.json"
download_info 2 "$work/v2.json"
fetch_manifest "$work/v1.json" "$work/v1.manifest.json"
fetch_manifest "$work/v2.json" "$work/v2.manifest.json"
changed=$(changed_bytes "$work/v1.manifest.json" "$work/v2.manifest.json")
package_bytes=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["size"])' "$work/v2.json")
# The served packages are at rest on disk before the first run, as a server's would be.
sync

# placed SCRATCH: version 2.0.0's 257 files are there, or the benchmark stops.
placed()
{
    local found
    found=$(find "$1/apps/Generated Library" -type f | wc -l)
    [ "$found" -eq 257 ] || { echo "bench: $1 holds $found files instead of 257" >&2; exit 1; }
}

# update_run: one update; its driver line with the service's bytes added, to $work/update.
update_run()
{
    local scratch="$work/update" out mark
    rm -rf "$scratch"
    "$driver" install "$scratch" "$work/v1.json" "$product" "$item" >/dev/null
    sync
    mark=$(log_mark)
    out=$("$driver" install "$scratch" "$work/v2.json" "$product" "$item")
    echo "$out served_bytes $(log_bytes_since "$mark")" >"$work/update.out"
    placed "$scratch"
    rm -rf "$scratch"
    sync
}

# whole_run: one install of version 2.0.0 into an empty folder; its driver line to $work/whole.
whole_run()
{
    local scratch="$work/whole"
    rm -rf "$scratch"
    "$driver" install "$scratch" "$work/v2.json" "$product" "$item" >"$work/whole.out"
    placed "$scratch"
    rm -rf "$scratch"
    sync
}

update_times=() served=() peaks=() patched=() ranges=() whole_times=() whole_peaks=()
for i in $(seq "$runs"); do
    if [ $((i % 2)) -eq 0 ]; then whole_run; update_run; else update_run; whole_run; fi
    out=$(cat "$work/update.out")
    update_times+=("$(field seconds "$out")")
    served+=("$(field served_bytes "$out")")
    peaks+=("$(field peak_extra_bytes "$out")")
    patched+=("$(field patched "$out")")
    ranges+=("$(field range_bytes "$out")")
    out=$(cat "$work/whole.out")
    whole_times+=("$(field seconds "$out")")
    whole_peaks+=("$(field peak_extra_bytes "$out")")
done

read -r time_median time_min time_max <<<"$(stats "${update_times[@]}")"
read -r whole_median whole_min whole_max <<<"$(stats "${whole_times[@]}")"
read -r bytes_median bytes_min bytes_max <<<"$(stats "${served[@]}")"
read -r peak_median peak_min peak_max <<<"$(stats "${peaks[@]}")"
read -r whole_peak_median _ whole_peak_max <<<"$(stats "${whole_peaks[@]}")"
time_ratio=$(echo "$time_median / $whole_median" | bc -l)
bytes_limit=$(echo "1.02 * $changed + 1048576" | bc -l)
disk_limit=$((changed + 64 * 1048576))
patched_runs=$(printf '%s\n' "${patched[@]}" | grep -c '^1$' || true)
read -r range_median _ <<<"$(stats "${ranges[@]}")"

echo "update of the generated library 1.0.0 -> 2.0.0 (256 files of 4 MiB; 3 changed, 1 added: $(mib "$changed") MiB), $runs runs, each in a fresh scratch folder:"
echo "  patched (only the differing entries fetched): $patched_runs of $runs runs; by range requests, as the install counts them: median $(mib "$range_median") MiB"
printf '  update         median %7.3f s   spread %.3f .. %.3f s\n' "$time_median" "$time_min" "$time_max"
printf '  whole install  median %7.3f s   spread %.3f .. %.3f s   (version 2.0.0 into an empty folder)\n' "$whole_median" "$whole_min" "$whole_max"
printf '  ratio update / whole install: %.3f\n' "$time_ratio"
echo "  bytes the service sent for the update: median $(mib "$bytes_median") MiB [$(mib "$bytes_min"), $(mib "$bytes_max")], the whole package $(mib "$package_bytes") MiB (ratio $(echo "$bytes_median / $package_bytes" | bc -l | xargs printf %.3f)), the changed entries $(mib "$changed") MiB (ratio $(echo "$bytes_median / $changed" | bc -l | xargs printf %.3f))"
echo "  peak extra disk during the update: median $(mib "$peak_median") MiB [$(mib "$peak_min"), $(mib "$peak_max")]; the whole install's: median $(mib "$whole_peak_median") MiB, highest $(mib "$whole_peak_max") MiB"

goal "bytes $(mib "$bytes_median") MiB, $(mib "$bytes_limit") MiB or less (1.02 x changed + 1 MiB)" "$bytes_median" "$bytes_limit"
goal "time $(printf %.3f "$time_ratio") x the whole install, 0.10 or less" "$time_ratio" 0.10
goal "highest peak extra disk $(mib "$peak_max") MiB, $(mib "$disk_limit") MiB or less (changed + 64 MiB)" "$peak_max" "$disk_limit"
[ "$missed" -eq 0 ]
