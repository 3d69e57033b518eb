#!/usr/bin/env bash
# validate-metadata.sh FOLDER: validates the desktop entry and the AppStream metainfo as the
# application's package installs them.
set -euo pipefail

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$(ls "$1"/vlm-vavezi_*.deb)" "$root"

desktop-file-validate "$root/usr/share/applications/com.velmora.vavezi.desktop"
appstreamcli validate --no-net --explain "$root/usr/share/metainfo/com.velmora.vavezi.metainfo.xml"
