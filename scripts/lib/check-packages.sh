#!/usr/bin/env bash
# check-packages.sh FOLDER: installs the Debian packages in FOLDER into a throwaway root
# (dpkg -x) and checks what lands there: every expected file, its type and mode, owners in
# the archive, nothing writable by others, and the administrator helper at the path the hub
# and the polkit action name, refusing what it must refuse.
set -euo pipefail

packages="$1"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

hub_deb=$(ls "$packages"/vlm-vavezi_*.deb)
service_deb=$(ls "$packages"/vlm-local-service_*.deb)
dpkg -x "$hub_deb" "$root/hub"
dpkg -x "$service_deb" "$root/service"

# expect ROOT PATH TYPE MODE: TYPE f (file), d (folder) or l (symbolic link, no mode).
expect()
{
    local base="$1" path="$2" type="$3" mode="${4:-}"
    local full="$base/$path"
    case "$type" in
        f) [ -f "$full" ] && [ ! -L "$full" ] || { fail "$path is not a file"; return; } ;;
        d) [ -d "$full" ] && [ ! -L "$full" ] || { fail "$path is not a folder"; return; } ;;
        l) [ -L "$full" ] || { fail "$path is not a symbolic link"; return; } ;;
    esac
    if [ -n "$mode" ] && [ "$(stat -c %a "$full")" != "$mode" ]; then
        fail "$path has mode $(stat -c %a "$full"), not $mode"
    fi
    echo "ok: $path"
}

app_id=com.velmora.vavezi
helper=usr/libexec/vlm-vavezi/vlm-vavezi-admin
hub="$root/hub"

expect "$hub" usr/lib/vlm-vavezi/VLMVavezi f 755
expect "$hub" usr/bin/vlm-vavezi l
[ "$(readlink "$hub/usr/bin/vlm-vavezi")" = ../lib/vlm-vavezi/VLMVavezi ] || fail "usr/bin/vlm-vavezi points elsewhere"
expect "$hub" "$helper" f 755
expect "$hub" "usr/share/polkit-1/actions/$app_id.admin.policy" f 644
expect "$hub" "usr/share/applications/$app_id.desktop" f 644
expect "$hub" "usr/share/metainfo/$app_id.metainfo.xml" f 644
expect "$hub" "usr/share/icons/hicolor/scalable/apps/$app_id.svg" f 644
for size in 16 24 32 48 64 128 256 512; do
    png="usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
    expect "$hub" "$png" f 644
    file "$hub/$png" | grep -q "PNG image data, $size x $size" || fail "$png is not a $size x $size PNG"
done
expect "$hub" usr/share/doc/vlm-vavezi/copyright f 644
expect "$hub" usr/share/doc/vlm-vavezi/changelog.gz f 644
[ ! -e "$hub/usr/bin/vlm-local-service" ] || fail "the application's package holds the local service"

# The polkit action names the helper's path and carries our message in every language.
policy="$hub/usr/share/polkit-1/actions/$app_id.admin.policy"
grep -q "<annotate key=\"org.freedesktop.policykit.exec.path\">/$helper</annotate>" "$policy" || fail "the action does not name /$helper"
grep -q "<message>VLM Vavezi needs your password to install into a system folder.</message>" "$policy" || fail "the action lacks the English message"
for lang in fr es de; do
    grep -q "<message xml:lang=\"$lang\">" "$policy" || fail "the action lacks the message in $lang"
done
xmllint --noout --dtdvalid /usr/share/polkit-1/policyconfig-1.dtd "$policy" || fail "the polkit action does not follow polkit's DTD"
grep -q "\"/$helper\"" src/installer/AdminRunner.cpp || fail "the hub does not look for the helper at /$helper"

# The packaged helper refuses before doing anything.
victim="$root/victim"
echo here >"$victim"
for args in "remove $victim" "remove /opt/Velmora/../..$victim" "chmod /opt/Velmora/x" "remove relative/path"; do
    status=0
    # shellcheck disable=SC2086
    PKEXEC_UID=$(id -u) "$hub/$helper" $args 2>/dev/null || status=$?
    [ "$status" -eq 2 ] || fail "the helper ran \"$args\" (exit $status)"
done
[ -f "$victim" ] || fail "the helper removed a file outside the hub's folders"

service="$root/service"
expect "$service" usr/bin/vlm-local-service f 755
expect "$service" usr/lib/vlm-local-service/vlm-local-service f 755
expect "$service" usr/share/vlm-local-service/demo/catalogue.json f 644
expect "$service" usr/share/vlm-local-service/dev-signing-key.txt f 644
expect "$service" usr/share/doc/vlm-local-service/copyright f 644
expect "$service" usr/share/doc/vlm-local-service/changelog.gz f 644
[ ! -e "$service/usr/lib/vlm-vavezi" ] || fail "the local service's package holds the application"

# Every folder 755, nothing writable by group or others, nothing setuid; root owns all.
for base in "$hub" "$service"; do
    while IFS= read -r dir; do
        [ "$(stat -c %a "$dir")" = 755 ] || fail "${dir#"$base"/} has mode $(stat -c %a "$dir")"
    done < <(find "$base" -mindepth 1 -type d)
    found=$(find "$base" -mindepth 1 ! -type l \( -perm -g+w -o -perm -o+w -o -perm -u+s -o -perm -g+s \))
    [ -z "$found" ] || fail "writable by others or setuid: $found"
done
for deb in "$hub_deb" "$service_deb"; do
    dpkg-deb -c "$deb" | awk '$2 != "root/root" { bad = 1; print "FAIL: not owned by root: " $0 } END { exit bad }' || failures=$((failures + 1))
done

echo "$failures failed"
[ "$failures" -eq 0 ]
