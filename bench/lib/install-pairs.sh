# Shared by the download benchmarks: checks the tools, builds vlm_install_once, serves one
# package from a loopback server, and times the hub's install against the shell pipeline that
# does the same work (curl, openssl, bsdtar, mv, then sync -f on the destination) in
# interleaved pairs, settling the disk between runs. Sourced from the repository's root, with
# "set -euo pipefail" in force.

# A failed install inside a $(...) must stop the benchmark, not yield a time.
shopt -s inherit_errexit

build_dir="${VLM_BUILD_DIR:-build}"
work=""
server_pid=""
# Set by the caller when it mounts something inside the work folder.
mounted=""
# A folder outside the work folder, also removed at the end.
outside=""

install_cleanup()
{
    if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; fi
    # A tmpfs still busy is detached all the same, so that its memory comes back.
    if [ -n "$mounted" ]; then umount "$mounted" 2>/dev/null || umount -l "$mounted" 2>/dev/null || true; fi
    if [ -n "$outside" ]; then rm -rf "$outside"; fi
    if [ -n "$work" ]; then rm -rf "$work"; fi
}

# install_prepare: the tools, the hub's side built, and the work folder (on the disk, where
# mktemp puts it) with its cleanup.
install_prepare()
{
    scripts/setup
    local tool
    for tool in curl openssl bsdtar zip bc python3 /usr/bin/time; do
        command -v "$tool" >/dev/null || { echo "bench: $tool is needed (apt-get install curl openssl libarchive-tools zip bc python3 time)" >&2; exit 1; }
    done
    scripts/build --target vlm_install_once >/dev/null

    work=$(mktemp -d)
    trap install_cleanup EXIT
}

# install_serve FILE: serves FILE from a loopback server; sets url, sum and bytes.
install_serve()
{
    local file="$1" port
    # The served file is at rest on disk before the first run, as a server's would be.
    sync
    sum=$(openssl dgst -sha256 -r "$file" | cut -d' ' -f1)
    bytes=$(stat -c %s "$file")

    port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
    python3 -m http.server "$port" --bind 127.0.0.1 --directory "$(dirname "$file")" >/dev/null 2>&1 &
    server_pid=$!
    url="http://127.0.0.1:$port/$(basename "$file")"
    local _
    for _ in $(seq 100); do curl -sfI "$url" >/dev/null && break; sleep 0.1; done
}

now() { date +%s.%N; }

# After each timed run, outside its time: its files go and the disk settles, so that neither
# side starts with the other's unwritten data waiting in memory (the kernel writes it out once
# enough piles up, and whichever run is going then pays for it).
settle() { rm -rf "$@"; sync; }

# placed FOLDER COUNT: the installed item is there with all its files, or the benchmark stops.
placed()
{
    local found
    [ -d "$1" ] || { echo "bench: $1 is missing" >&2; exit 1; }
    found=$(find "$1" -type f | wc -l)
    [ "$found" -eq "$2" ] || { echo "bench: $1 holds $found files instead of $2" >&2; exit 1; }
}

# hub_run ITEM FILES [DESTINATIONS]: seconds of one install by the hub, with its downloads and
# registry in the work folder and its destination folders below DESTINATIONS (by default
# beside them). Its peak memory goes to $work/hub-mem.
hub_run()
{
    local item="$1" files="$2" scratch="$work/hub" destinations="${3:+$3/hub}"
    local where=()
    [ -n "$destinations" ] && where=(--destinations "$destinations")
    rm -rf "$scratch" ${destinations:+"$destinations"}
    local start end
    start=$(now)
    /usr/bin/time -f %M -o "$work/hub-mem" "$build_dir/bench/vlm_install_once" "${where[@]}" "$scratch" "$url" "$sum" "$bytes" "$item:vst3"
    end=$(now)
    placed "${destinations:-$scratch}/vst3/$item" "$files"
    settle "$scratch" ${destinations:+"$destinations"}
    echo "$end - $start" | bc -l
}

# pipeline_run ITEM FILES [DESTINATIONS]: seconds of the same install by the shell, with the
# package and its unpacking in the work folder, the item moved to a vst3 folder below
# DESTINATIONS (by default beside them), and that folder's file system synced, as the hub does.
pipeline_run()
{
    local item="$1" files="$2" scratch="$work/pipe" destinations="${3:+$3/pipe}"
    local vst3="${destinations:-$scratch}/vst3"
    rm -rf "$scratch" ${destinations:+"$destinations"}
    mkdir -p "$scratch/unpacked" "$vst3"
    local start end
    start=$(now)
    curl -s -o "$scratch/package.zip" "$url" \
        && openssl dgst -sha256 "$scratch/package.zip" >/dev/null \
        && bsdtar -xf "$scratch/package.zip" -C "$scratch/unpacked" \
        && mv "$scratch/unpacked/$item" "$vst3/" \
        && sync -f "$vst3"
    end=$(now)
    placed "$vst3/$item" "$files"
    settle "$scratch" ${destinations:+"$destinations"}
    echo "$end - $start" | bc -l
}

# install_pairs PAIRS ITEM FILES [DESTINATIONS]: the interleaved runs; fills hub_times,
# pipe_times and peaks.
install_pairs()
{
    local pairs="$1" i
    shift
    hub_times=() pipe_times=() peaks=()
    for i in $(seq "$pairs"); do
        # Alternate which side goes first, so neither always meets a warm cache.
        if [ $((i % 2)) -eq 0 ]; then
            hub_times+=("$(hub_run "$@")"); pipe_times+=("$(pipeline_run "$@")")
        else
            pipe_times+=("$(pipeline_run "$@")"); hub_times+=("$(hub_run "$@")")
        fi
        peaks+=("$(cat "$work/hub-mem")")
    done
}

stats() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.3f %.3f %.3f", m, v[1], v[NR] }'; }

# install_report GOAL [MEMORY_GOAL]: medians, spreads, the ratio against its goal, and the
# hub's peak memory over all its runs (against its goal, when there is one).
install_report()
{
    local goal="$1" memory_goal="${2:-}" hub_median hub_min hub_max pipe_median pipe_min pipe_max peak
    read -r hub_median hub_min hub_max <<<"$(stats "${hub_times[@]}")"
    read -r pipe_median pipe_min pipe_max <<<"$(stats "${pipe_times[@]}")"
    peak=$(printf '%s\n' "${peaks[@]}" | sort -n | tail -n 1)

    printf 'hub install      median %6.3f s   spread %.3f .. %.3f s   peak memory %d MB\n' "$hub_median" "$hub_min" "$hub_max" "$((peak / 1024))"
    printf 'shell pipeline   median %6.3f s   spread %.3f .. %.3f s\n' "$pipe_median" "$pipe_min" "$pipe_max"
    printf 'ratio hub / pipeline: %.2f (goal: %s or less)\n' "$(echo "$hub_median / $pipe_median" | bc -l)" "$goal"
    if [ -n "$memory_goal" ]; then echo "peak memory goal: $memory_goal"; fi
}
