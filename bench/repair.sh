#!/usr/bin/env bash
# The hub's repair of the generated library (256 stored files of 4 MiB, 1 GiB, version 1.0.0):
# after its install, one file is deleted, one truncated to half its size and one has a single
# byte flipped. The deep check (Installer::deepCheck) must name exactly those three; the
# install of the same version with them as suspect files (InstallPatch::suspectFiles) must
# then fetch little more than their bytes, and a second deep check must find nothing.
#
# Each run starts from a fresh scratch folder; a whole install of the same version into an
# empty folder goes before or after the repair, in turn, as the baseline of its time. The
# bytes are what the local service's access log says it sent for the repair's requests.
#
#   bench/repair.sh [RUNS]      (default: 3)
#
# Goals: the first check names exactly the three damaged files, the second none; the bytes
# 1.02 x those three entries' bytes + 1 MiB or less (median). Exits non-zero when one is
# missed.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib/generated-library.sh

runs="${1:-3}"
library_prepare

library_serve lib 256:1024
download_info 1 "$work/v1.json"
fetch_manifest "$work/v1.json" "$work/v1.manifest.json"
package_bytes=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["size"])' "$work/v1.json")
deleted="Generated Library/file-00010.bin"
truncated="Generated Library/file-00100.bin"
flipped="Generated Library/file-00200.bin"
damaged_bytes=$(entry_bytes "$work/v1.manifest.json" "$deleted" "$truncated" "$flipped")
sync

# damage FOLDER: deletes, truncates and flips a byte, one file each.
damage()
{
    local apps="$1"
    rm "$apps/$deleted"
    truncate -s "$(($(stat -c %s "$apps/$truncated") / 2))" "$apps/$truncated"
    python3 - "$apps/$flipped" <<'EOF'
import os, sys
with open(sys.argv[1], "r+b") as f:
    middle = os.fstat(f.fileno()).st_size // 2
    f.seek(middle)
    byte = f.read(1)
    f.seek(middle)
    f.write(bytes([byte[0] ^ 0x01]))
EOF
}

findings_ok=0 clean_ok=0
repair_run()
{
    local scratch="$work/repair" out mark expected found
    rm -rf "$scratch"
    "$driver" install "$scratch" "$work/v1.json" "$product" "$item" >/dev/null
    damage "$scratch/apps"
    sync

    out=$("$driver" deep "$scratch" "$product" --findings "$work/findings")
    expected=$(printf '%s\n' "$scratch/apps/$deleted" "$scratch/apps/$truncated" "$scratch/apps/$flipped" | sort)
    found=$(sort "$work/findings")
    if [ "$found" = "$expected" ]; then
        findings_ok=$((findings_ok + 1))
    else
        echo "bench: the deep check found ($out):" >&2
        sed 's/^/    /' "$work/findings" >&2
    fi

    mark=$(log_mark)
    out=$("$driver" install "$scratch" "$work/v1.json" "$product" "$item" --suspects "$work/findings")
    echo "$out served_bytes $(log_bytes_since "$mark")" >"$work/repair.out"

    out=$("$driver" deep "$scratch" "$product")
    if [ "$(field missing "$out")" = 0 ] && [ "$(field damaged "$out")" = 0 ]; then
        clean_ok=$((clean_ok + 1))
    else
        echo "bench: the deep check after the repair: $out" >&2
    fi
    rm -rf "$scratch"
    sync
}

whole_run()
{
    local scratch="$work/whole"
    rm -rf "$scratch"
    "$driver" install "$scratch" "$work/v1.json" "$product" "$item" >"$work/whole.out"
    rm -rf "$scratch"
    sync
}

repair_times=() served=() patched=() ranges=() whole_times=()
for i in $(seq "$runs"); do
    if [ $((i % 2)) -eq 0 ]; then whole_run; repair_run; else repair_run; whole_run; fi
    out=$(cat "$work/repair.out")
    repair_times+=("$(field seconds "$out")")
    served+=("$(field served_bytes "$out")")
    patched+=("$(field patched "$out")")
    ranges+=("$(field range_bytes "$out")")
    whole_times+=("$(field seconds "$(cat "$work/whole.out")")")
done

read -r time_median time_min time_max <<<"$(stats "${repair_times[@]}")"
read -r whole_median whole_min whole_max <<<"$(stats "${whole_times[@]}")"
read -r bytes_median bytes_min bytes_max <<<"$(stats "${served[@]}")"
bytes_limit=$(echo "1.02 * $damaged_bytes + 1048576" | bc -l)
patched_runs=$(printf '%s\n' "${patched[@]}" | grep -c '^1$' || true)
read -r range_median _ <<<"$(stats "${ranges[@]}")"

echo "repair of the generated library 1.0.0 (256 files of 4 MiB) with one file deleted, one truncated, one byte flipped ($(mib "$damaged_bytes") MiB), $runs runs, each in a fresh scratch folder:"
echo "  the deep check named exactly those three in $findings_ok of $runs runs; the check after the repair was clean in $clean_ok of $runs"
echo "  patched (only the suspect entries fetched): $patched_runs of $runs runs; by range requests, as the install counts them: median $(mib "$range_median") MiB"
printf '  repair         median %7.3f s   spread %.3f .. %.3f s\n' "$time_median" "$time_min" "$time_max"
printf '  whole install  median %7.3f s   spread %.3f .. %.3f s   (the same version into an empty folder)\n' "$whole_median" "$whole_min" "$whole_max"
printf '  ratio repair / whole install: %.3f\n' "$(echo "$time_median / $whole_median" | bc -l)"
echo "  bytes the service sent for the repair: median $(mib "$bytes_median") MiB [$(mib "$bytes_min"), $(mib "$bytes_max")], the whole package $(mib "$package_bytes") MiB (ratio $(echo "$bytes_median / $package_bytes" | bc -l | xargs printf %.3f)), the three entries $(mib "$damaged_bytes") MiB (ratio $(echo "$bytes_median / $damaged_bytes" | bc -l | xargs printf %.3f))"

goal "the deep check named exactly the three damaged files in $findings_ok of $runs runs" "$((runs - findings_ok))" 0
goal "the deep check after the repair was clean in $clean_ok of $runs runs" "$((runs - clean_ok))" 0
goal "bytes $(mib "$bytes_median") MiB, $(mib "$bytes_limit") MiB or less (1.02 x the three entries + 1 MiB)" "$bytes_median" "$bytes_limit"
[ "$missed" -eq 0 ]
