#!/usr/bin/env bash
# The hub's checks of an installed product against the manifest its install kept.
#
# First the deep check (Installer::deepCheck, every file read and hashed) of the generated
# library, 256 stored files of 4 MiB (1 GiB), against sha256sum over the same files, in
# interleaved runs. Nothing is dropped from the caches: after one untimed run of each, both
# sides read the files warm, from memory, so the figures compare hashing and reading, not the
# disk. Then the quick check (Installer::quickCheck, presence and size) of an install of 20 000
# small files, against find listing the same files' sizes.
#
#   bench/verify.sh [RUNS] [QUICK_RUNS]      (defaults: 7 pairs, 9 quick checks)
#
# Goals: the deep check's median 1.10 x sha256sum's or less; the quick check's median 0.5 s or
# less with 20 000 files. Exits non-zero when one is missed.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib/generated-library.sh

runs="${1:-7}"
quick_runs="${2:-9}"
library_prepare

# --- the deep check against sha256sum, 1 GiB ----------------------------------------------

library_serve big 256:1024
download_info 1 "$work/big-v1.json"
scratch="$work/big-install"
"$driver" install "$scratch" "$work/big-v1.json" "$product" "$item" >/dev/null
placed="$scratch/apps/Generated Library"
files=$(find "$placed" -type f | wc -l)
[ "$files" -eq 256 ] || { echo "bench: $placed holds $files files instead of 256" >&2; exit 1; }

deep_run()
{
    local start end out
    start=$(now)
    out=$("$driver" deep "$scratch" "$product")
    end=$(now)
    [ "$(field missing "$out")" = 0 ] && [ "$(field damaged "$out")" = 0 ] \
        || { echo "bench: the deep check found damage in a fresh install: $out" >&2; exit 1; }
    echo "$end - $start" | bc -l
}

sha_run()
{
    local start end
    start=$(now)
    find "$placed" -type f -print0 | sort -z | xargs -0 sha256sum >/dev/null
    end=$(now)
    echo "$end - $start" | bc -l
}

# One of each untimed: from here on both read from the page cache.
deep_run >/dev/null
sha_run >/dev/null

deep_times=() sha_times=()
for i in $(seq "$runs"); do
    if [ $((i % 2)) -eq 0 ]; then
        deep_times+=("$(deep_run)"); sha_times+=("$(sha_run)")
    else
        sha_times+=("$(sha_run)"); deep_times+=("$(deep_run)")
    fi
done
rm -rf "$scratch"

read -r deep_median deep_min deep_max <<<"$(stats "${deep_times[@]}")"
read -r sha_median sha_min sha_max <<<"$(stats "${sha_times[@]}")"
deep_ratio=$(echo "$deep_median / $sha_median" | bc -l)

echo "deep check of 256 files of 4 MiB (1 GiB), $runs interleaved pairs, both warm (nothing dropped from the caches):"
printf '  deep check   median %7.3f s   spread %.3f .. %.3f s\n' "$deep_median" "$deep_min" "$deep_max"
printf '  sha256sum    median %7.3f s   spread %.3f .. %.3f s\n' "$sha_median" "$sha_min" "$sha_max"
printf '  ratio deep check / sha256sum: %.2f\n' "$deep_ratio"

# --- the quick check, 20 000 files ---------------------------------------------------------

library_serve many 20000:160
download_info 1 "$work/many-v1.json"
scratch="$work/many-install"
"$driver" install "$scratch" "$work/many-v1.json" "$product" "$item" >/dev/null
placed="$scratch/apps/Generated Library"
files=$(find "$placed" -type f | wc -l)
[ "$files" -eq 20000 ] || { echo "bench: $placed holds $files files instead of 20000" >&2; exit 1; }

quick_run()
{
    local out
    out=$("$driver" quick "$scratch" "$product")
    [ "$(field missing "$out")" = 0 ] && [ "$(field damaged "$out")" = 0 ] \
        || { echo "bench: the quick check found damage in a fresh install: $out" >&2; exit 1; }
    field seconds "$out"
}

list_run()
{
    local start end
    start=$(now)
    find "$placed" -type f -printf '%s %p\n' >/dev/null
    end=$(now)
    echo "$end - $start" | bc -l
}

quick_run >/dev/null
quick_times=() list_times=()
for i in $(seq "$quick_runs"); do
    if [ $((i % 2)) -eq 0 ]; then
        quick_times+=("$(quick_run)"); list_times+=("$(list_run)")
    else
        list_times+=("$(list_run)"); quick_times+=("$(quick_run)")
    fi
done
rm -rf "$scratch"

read -r quick_median quick_min quick_max <<<"$(stats "${quick_times[@]}")"
read -r list_median list_min list_max <<<"$(stats "${list_times[@]}")"

echo "quick check of 20 000 files of 8 KiB, $quick_runs interleaved pairs with a find over the same files:"
printf '  quick check  median %7.3f s   spread %.3f .. %.3f s   (the check alone, in the driver)\n' "$quick_median" "$quick_min" "$quick_max"
printf '  find -printf median %7.3f s   spread %.3f .. %.3f s   (the whole command)\n' "$list_median" "$list_min" "$list_max"
printf '  ratio quick check / find: %.2f\n' "$(echo "$quick_median / $list_median" | bc -l)"

goal "deep check $(printf %.2f "$deep_ratio") x sha256sum, 1.10 or less" "$deep_ratio" 1.10
goal "quick check of 20 000 files $(printf %.3f "$quick_median") s, 0.5 s or less" "$quick_median" 0.5
[ "$missed" -eq 0 ]
