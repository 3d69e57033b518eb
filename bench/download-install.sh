#!/usr/bin/env bash
# The hub's install of one large stored ZIP against the shell pipeline that does the same
# work (curl, openssl, bsdtar, mv), served by one loopback server, in interleaved pairs.
# Prints each side's median and spread, the ratio of the medians, and the hub's peak memory.
#
#   bench/download-install.sh [SIZE_MIB] [PAIRS]      (defaults: 256 MiB, 7 pairs)
set -euo pipefail
cd "$(dirname "$0")/.."

size_mib="${1:-256}"
pairs="${2:-7}"
build_dir="${VLM_BUILD_DIR:-build}"

scripts/setup
for tool in curl openssl bsdtar zip bc python3 /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "bench: $tool is needed (apt-get install curl openssl libarchive-tools zip bc python3 time)" >&2; exit 1; }
done
scripts/build --target vlm_install_once >/dev/null

work=$(mktemp -d)
server_pid=""
trap '[ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; rm -rf "$work"' EXIT

# A stored (uncompressed) ZIP holding one bundle with one large file.
mkdir -p "$work/src/Bench.vst3/Contents"
head -c "$((size_mib * 1024 * 1024))" /dev/urandom >"$work/src/Bench.vst3/Contents/data.bin"
mkdir -p "$work/serve"
(cd "$work/src" && zip -0 -r -q "$work/serve/package.zip" Bench.vst3)
rm -rf "$work/src"
# The served file is at rest on disk before the first run, as a server's would be.
sync
sum=$(openssl dgst -sha256 -r "$work/serve/package.zip" | cut -d' ' -f1)
bytes=$(stat -c %s "$work/serve/package.zip")

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$work/serve" >/dev/null 2>&1 &
server_pid=$!
url="http://127.0.0.1:$port/package.zip"
for _ in $(seq 100); do curl -sfI "$url" >/dev/null && break; sleep 0.1; done

now() { date +%s.%N; }

# After each timed run, outside its time: its files go and the disk settles, so that neither
# side starts with the other's unwritten data waiting in memory (the kernel writes it out once
# enough piles up, and whichever run is going then pays for it).
settle() { rm -rf "$1"; sync; }

hub_run()
{
    rm -rf "$work/hub"
    local start end
    start=$(now)
    /usr/bin/time -f %M -o "$work/hub-mem" "$build_dir/bench/vlm_install_once" "$work/hub" "$url" "$sum" "$bytes" Bench.vst3:vst3
    end=$(now)
    settle "$work/hub"
    echo "$end - $start" | bc -l
}

pipeline_run()
{
    rm -rf "$work/pipe"
    mkdir -p "$work/pipe/unpacked" "$work/pipe/vst3"
    local start end
    start=$(now)
    curl -s -o "$work/pipe/package.zip" "$url" \
        && openssl dgst -sha256 "$work/pipe/package.zip" >/dev/null \
        && bsdtar -xf "$work/pipe/package.zip" -C "$work/pipe/unpacked" \
        && mv "$work/pipe/unpacked/Bench.vst3" "$work/pipe/vst3/"
    end=$(now)
    settle "$work/pipe"
    echo "$end - $start" | bc -l
}

hub_times=() pipe_times=() peaks=()
for i in $(seq "$pairs"); do
    # Alternate which side goes first, so neither always meets a warm cache.
    if [ $((i % 2)) -eq 0 ]; then
        hub_times+=("$(hub_run)"); pipe_times+=("$(pipeline_run)")
    else
        pipe_times+=("$(pipeline_run)"); hub_times+=("$(hub_run)")
    fi
    peaks+=("$(cat "$work/hub-mem")")
done

stats() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.3f %.3f %.3f", m, v[1], v[NR] }'; }
read -r hub_median hub_min hub_max <<<"$(stats "${hub_times[@]}")"
read -r pipe_median pipe_min pipe_max <<<"$(stats "${pipe_times[@]}")"
peak=$(printf '%s\n' "${peaks[@]}" | sort -n | tail -n 1)

echo "package: $size_mib MiB stored ZIP, $pairs interleaved pairs"
printf 'hub install      median %6.3f s   spread %.3f .. %.3f s   peak memory %d MB\n' "$hub_median" "$hub_min" "$hub_max" "$((peak / 1024))"
printf 'shell pipeline   median %6.3f s   spread %.3f .. %.3f s\n' "$pipe_median" "$pipe_min" "$pipe_max"
printf 'ratio hub / pipeline: %.2f (goal: 1.10 or less)\n' "$(echo "$hub_median / $pipe_median" | bc -l)"
