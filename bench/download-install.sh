#!/usr/bin/env bash
# The hub's install of one large stored ZIP against the shell pipeline that does the same
# work, durably (curl, openssl, bsdtar, mv, then sync -f on the destination, since the hub
# syncs what it placed), served by one loopback server, in interleaved pairs. Prints each
# side's median and spread, the ratio of the medians, and the hub's peak memory.
#
#   bench/download-install.sh [SIZE_MIB] [PAIRS]      (defaults: 256 MiB, 7 pairs)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib/install-pairs.sh

size_mib="${1:-256}"
pairs="${2:-7}"
install_prepare

# A stored (uncompressed) ZIP holding one bundle with one large file.
mkdir -p "$work/src/Bench.vst3/Contents" "$work/serve"
head -c "$((size_mib * 1024 * 1024))" /dev/urandom >"$work/src/Bench.vst3/Contents/data.bin"
(cd "$work/src" && zip -0 -r -q "$work/serve/package.zip" Bench.vst3)
rm -rf "$work/src"
install_serve "$work/serve/package.zip"

install_pairs "$pairs" Bench.vst3 1

echo "package: $size_mib MiB stored ZIP, $pairs interleaved pairs"
install_report 0.60 "32 MB or less, and the same at 32 and 512 MiB"
