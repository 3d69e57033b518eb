#!/usr/bin/env bash
# The hub's install of a deflated ZIP of many small files (one bundle, about a hundred
# folders, FILES files of 16 KiB of text) against the shell pipeline that does the same work,
# durably (curl, openssl, bsdtar, mv, then sync -f on the destination), served by one loopback
# server, in interleaved pairs. Prints each side's median and spread, the ratio of the
# medians, and the hub's peak memory.
#
# With --across, both sides keep their downloads and unpacking on the disk and place into
# destination folders on a tmpfs mounted for the run (or /dev/shm where mounting is refused),
# so that the placement crosses file systems.
#
#   bench/many-files.sh [--across] [FILES] [PAIRS]      (defaults: 20000 files, 7 pairs)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib/install-pairs.sh

across=""
if [ "${1:-}" = --across ]; then
    across=yes
    shift
fi
files="${1:-20000}"
pairs="${2:-7}"
file_bytes=16384
install_prepare

destinations=""
if [ -n "$across" ]; then
    # A tmpfs of our own, so that nothing else's files share it; /dev/shm is the next best.
    mkdir "$work/tmpfs"
    if mount -t tmpfs -o mode=0755 vlm-bench "$work/tmpfs" 2>/dev/null; then
        mounted="$work/tmpfs"
        destinations="$work/tmpfs"
    else
        outside=$(mktemp -d /dev/shm/vlm-bench.XXXXXX)
        destinations="$outside"
    fi
    [ "$(stat -c %d "$work")" != "$(stat -c %d "$destinations")" ] \
        || { echo "bench: $destinations is on the same file system as $work" >&2; exit 1; }
fi

mkdir -p "$work/serve"
python3 bench/lib/many-files-package.py "$work/serve/package.zip" "$files" "$file_bytes"
install_serve "$work/serve/package.zip"

install_pairs "$pairs" Bench.vst3 "$files" $destinations

echo "package: $files files of $((file_bytes / 1024)) KiB, deflated ZIP of $(awk -v b="$bytes" 'BEGIN { printf "%.1f", b / 1048576 }') MiB, $pairs interleaved pairs"
if [ -n "$across" ]; then
    echo "downloads on $(stat -f -c %T "$work"), destinations on $(stat -f -c %T "$destinations") ($destinations)"
    install_report 0.90
else
    install_report 0.80
fi
