#!/usr/bin/env bash
# Check, repair and update in part: the real application under a virtual X server against the
# local service's generated library, installed as an ensemble into the sandbox home. A file of
# the installed product is deleted by hand: the panel's check finds it, and so does the quick
# look at the next start, which names it on the card; the repair puts it back byte for byte and
# a second check finds every file intact. Then version 2 appears, and its update asks the
# package host for ranges of the package that hold no more than the changed and added files.
# The lines the window shows are read from screenshots by optical character recognition.
# Usage: verify-repair.sh APPLICATION SERVICE SCREENSHOT_FOLDER
set -euo pipefail

app="$1"
service="$2"
DRIVER_SHOTS="$3"
rm -rf "$DRIVER_SHOTS"

source "$(dirname "$0")/../../scripts/lib/app-driver.sh"

driver_sandbox_home

placed="$HOME/Documents/Native Instruments/Reaktor 6/Ensembles/Generated Library"
access_log="$work/access.log"
update_file="$work/version-2"
cache="$work/service/cache"
victim="file-00005.bin" # one that version 2 leaves as it is
kept="$work/$victim.as-installed"

damaged_line="1 fichier endommagé ou manquant."
intact_line="Tous les fichiers sont intacts."
whole_repair_line="Réparé. Le produit a été réinstallé en entier."
card=15171d

# wait_until SECONDS COMMAND...: runs COMMAND until it succeeds or the time runs out. Each look
# here reads a screenshot, which takes a good part of a second: the deadline counts seconds of
# the clock, not looks.
wait_until()
{
    local deadline=$((SECONDS + $1))
    shift
    while true; do
        "$@" && return 0
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.2
    done
}

# Out of every card's and button's way (over the panel's description when it is open), so no
# button shows its hover colour in a screenshot. A move is neither a click nor a key: it leaves
# the lines that go at the next one.
pointer_aside() { xdotool mousemove --window "$DRIVER_WINDOW" 900 640; }
app_gone() { [ -z "$(ps -o stat= -p "$DRIVER_APP_PID" 2>/dev/null | grep -v Z)" ]; }
cache_changed_since() { [ "$(stat -c %.9Y "$support/catalog.cache.json")" != "$1" ]; }

# The generated product alone in the grid, as its first card: a search from the keyboard.
find_product()
{
    xdotool windowfocus --sync "$DRIVER_WINDOW" 2>/dev/null || true
    driver_key slash
    driver_type "generated"
}

# restart_app: the hub quits and starts again with its stored session, which fetches the
# catalogue anew; then the search for the product.
restart_app()
{
    local cached_at
    driver_key ctrl+q
    check "Ctrl+Q ends the application" wait_until 20 app_gone
    wait "$DRIVER_APP_PID" 2>/dev/null || true
    DRIVER_APP_PID=""
    cached_at=$(stat -c %.9Y "$support/catalog.cache.json")
    driver_start_app "$app"
    check "the session resumed and the catalogue was fetched again" wait_until 30 cache_changed_since "$cached_at"
    find_product
}

# card_says NAME TEXT [start]: screenshot NAME's first card has the line TEXT under its state
# (where its note is when there is no line); what it read is left in "said".
said=""
card_reads="$work/card-reads.txt"
: >"$card_reads"
card_says()
{
    local name="$1"
    shift
    pointer_aside
    driver_shot "$name"
    said=$(driver_read "$name" 240 314 268 30)
    echo "$(date +%T.%3N) $name: $said" >>"$card_reads"
    driver_reads_like "$said" "$@"
}

# check_card WHAT SECONDS NAME TEXT [start]: a check that the first card comes to say TEXT,
# which tells what it read instead when it fails.
check_card()
{
    local what="$1" seconds="$2"
    shift 2
    local before="$failures" from
    from=$(($(wc -l <"$card_reads") + 1))
    check "$what" wait_until "$seconds" card_says "$@"
    if [ "$failures" -ne "$before" ]; then
        echo "     the card's line read, in turn:"
        tail -n +"$from" "$card_reads" | uniq -f 2 | sed 's/^/       /'
    fi
}

# The labels of the detail panel's three button places, in screenshot NAME, one a line (an
# empty line where there is no button).
panel_labels()
{
    local i left top width
    for i in 0 1 2; do
        read -r left top width <<<"$(driver_panel_button_box "$i")"
        driver_read "$1" $((left + 6)) $((top + 4)) $((width - 12)) 22
        echo
    done
}

# panel_offers LABEL: a new screenshot of the open panel has a button LABEL; its place is
# left in "offered", every label read in "labels".
offered=""
labels=""
panel_offers()
{
    local i=0 text
    pointer_aside
    driver_shot panel
    labels=$(panel_labels panel)
    while IFS= read -r text; do
        if driver_reads_like "$text" "$1"; then
            offered=$i
            return 0
        fi
        i=$((i + 1))
    done <<<"$labels"
    return 1
}

# panel_press LABEL: once the open panel offers LABEL, a click on it.
panel_press()
{
    if ! wait_until 20 panel_offers "$1"; then
        echo "     the panel offers no \"$1\"; its buttons read: $(echo "$labels" | paste -sd '|')"
        return 1
    fi
    # A button that has just taken another's place ignores clicks for a moment: a person
    # looks before clicking, and so does this test.
    sleep 0.6
    driver_click $(driver_panel_button "$offered")
}

# The first card's button INDEX of COUNT reads LABEL, in a new screenshot NAME.
card_button_reads()
{
    local name="$1" index="$2" count="$3" label="$4" left top width
    pointer_aside
    driver_shot "$name"
    read -r left top width <<<"$(driver_button_box 0 "$index" "$count")"
    said=$(driver_read "$name" $((left + 6)) $((top + 4)) $((width - 12)) 20)
    driver_reads_like "$said" "$label"
}

# The requests for PACKAGE's file made after line FROM of the access log, as "STATUS RANGE
# BYTES", one a line.
package_requests()
{
    tail -n +"$(($2 + 1))" "$access_log" | awk -v target="/packages/$1" '$1 == "GET" && $2 == target { print $3, $4, $5 }'
}
log_lines() { wc -l <"$access_log"; }
has_requests() { [ -n "$(package_requests "$1" "$2")" ]; }

check "optical character recognition reads French" eval "tesseract --list-langs 2>/dev/null | grep -qx fra"

driver_start_display
driver_start_service "$service" "$work/service" --generated-library 8:16 --generated-library-to reaktor \
    --generated-update-file "$update_file" --access-log "$access_log"
driver_start_app "$app"

# Sign in, and install the generated library: eight files of 2 MiB.
driver_sign_in demo@velmora.example velmora-demo
check "the catalogue was loaded and cached" wait_until 20 test -s "$support/catalog.cache.json"
find_product
check "the search leaves the generated product's card" wait_until 20 driver_shows 01-found $(driver_card_body 0) $card
# The card came with the catalogue: its buttons ignore clicks for a moment.
sleep 0.6
driver_click $(driver_card_button 0 0 1)
check "the generated library was placed and recorded at 1.0.0" wait_until 90 driver_registry_has generated-library 1.0.0
check "its eight files are in the ensembles folder" test "$(find "$placed" -type f | wc -l)" -eq 8
cp "$placed/$victim" "$kept"

# One file deleted by hand while the panel is open: "Vérifier" reads every file and finds it
# missing. (Once a look has named the damage, the panel offers "Réparer" in its place: an
# ensemble's three buttons are then Réparer, Afficher and Désinstaller.)
driver_click $(driver_card_artwork 0)
check "the panel offers Vérifier" wait_until 20 panel_offers "Vérifier"
rm "$placed/$victim"
check "a click on Vérifier" panel_press "Vérifier"
check_card "the check names the deleted file: \"$damaged_line\"" 60 02-checked "$damaged_line"
driver_key Escape

# At the next start the quick look (presence and sizes) finds it by itself and the card says so.
restart_app
check_card "after a restart the card says \"$damaged_line\"" 60 03-restarted "$damaged_line"

# The panel's repair, and a second check.
driver_click $(driver_card_artwork 0)
check "the panel offers Réparer" wait_until 20 panel_offers "Réparer"
echo "     the panel's buttons read: $(echo "$labels" | paste -sd '|')"
if panel_offers "Vérifier"; then
    check "a click on Vérifier beside Réparer" panel_press "Vérifier"
    check_card "that check names the deleted file too" 60 04-checked-again "$damaged_line"
fi
before_repair=$(log_lines)
check "a click on Réparer" panel_press "Réparer"
check_card "the repair ends with a line that begins \"Réparé\"" 90 05-repaired "Réparé" start
if driver_reads_like "$said" "$whole_repair_line"; then
    echo "     the repair installed the product again whole: \"$said\""
else
    echo "     the repair's line: \"$said\""
fi
echo "     the repair's package requests (status, range, bytes): $(package_requests generated-library-linux-1.0.0.zip "$before_repair" | paste -sd '|')"
check "the deleted file is back, byte for byte" cmp "$kept" "$placed/$victim"
check "the registry still records 1.0.0" driver_registry_has generated-library 1.0.0
check "a click on Vérifier after the repair" panel_press "Vérifier"
check_card "the second check says \"$intact_line\"" 60 06-intact "$intact_line"
driver_key Escape

# Version 2 appears: files 0 to 2 changed, one file added. A restart fetches the catalogue,
# and the card offers the update.
touch "$update_file"
restart_app
check "the card's first of three buttons reads Mettre à jour" wait_until 30 card_button_reads 07-update-offered 0 3 "Mettre à jour"
sleep 0.6
before_update=$(log_lines)
driver_click $(driver_card_button 0 0 3)
check "the update was placed and recorded at 2.0.0" wait_until 90 driver_registry_has generated-library 2.0.0
check "the update's package requests are in the access log" \
    wait_until 10 has_requests generated-library-linux-2.0.0.zip "$before_update"

# Every file in place is version 2's, as its manifest lists it.
files_match_manifest()
{
    python3 - "$cache/generated-library-linux-2.0.0.manifest.json" "$placed/.." <<'PYTHON'
import hashlib, json, os, sys
manifest, root = sys.argv[1], sys.argv[2]
entries = json.load (open (manifest))["entries"]
wrong = [e["path"] for e in entries if "sha256" in e
         and hashlib.sha256 (open (os.path.join (root, e["path"]), "rb").read()).hexdigest() != e["sha256"]]
placed = sorted (os.listdir (os.path.join (root, "Generated Library")))
listed = sorted (os.path.basename (e["path"]) for e in entries)
if wrong or placed != listed:
    print ("     wrong: %s; placed: %s" % (wrong, placed))
    sys.exit (1)
PYTHON
}
check "the files in place are version 2's, as its manifest lists them" files_match_manifest

# What the update may fetch: the entries version 2 changed or added (files 0 to 2 and one more
# of the last one's size, as the generator makes them from the sizes it records), and 1 MiB
# for the archive's headers and central directory and the ranges' rounding.
IFS=: read -r file_count mebibytes _ <"$cache/generated-library.sizes"
file_size()
{
    local i=$(($1 < file_count ? $1 : file_count - 1)) total=$((mebibytes * 1048576))
    echo $((total / file_count + (i < total % file_count ? 1 : 0)))
}
changed_bytes=$(($(file_size 0) + $(file_size 1) + $(file_size 2) + $(file_size "$file_count")))
allowed=$((changed_bytes + 1048576))

changed_entries()
{
    python3 - "$cache/generated-library-linux-1.0.0.manifest.json" "$cache/generated-library-linux-2.0.0.manifest.json" <<'PYTHON'
import json, sys
old = {(e["path"], e.get ("sha256")) for e in json.load (open (sys.argv[1]))["entries"]}
print (" ".join (e["path"].split ("/")[-1] for e in json.load (open (sys.argv[2]))["entries"] if (e["path"], e.get ("sha256")) not in old))
PYTHON
}
added=$(printf 'file-%05d.bin' "$file_count")
check "version 2 changes files 0 to 2 and adds $added, as the bytes allowed assume" \
    test "$(changed_entries)" = "file-00000.bin file-00001.bin file-00002.bin $added"

requests=$(package_requests generated-library-linux-2.0.0.zip "$before_update")
echo "     the update's package requests (status, range, bytes):"
echo "$requests" | sed 's/^/       /'
all_ranged() { ! echo "$requests" | awk '$1 != 206 || $2 == "-"' | grep -q .; }
fetched=$(echo "$requests" | awk '{ n += $3 } END { print n + 0 }')
echo "     $fetched bytes fetched; $changed_bytes bytes changed or added, $allowed allowed"
check "every package request of the update asked for a range and got it (206)" all_ranged
check "the update fetched no more than the changed and added files and 1 MiB" test "$fetched" -le "$allowed"
pointer_aside
driver_shot 08-updated

echo "screenshots in $DRIVER_SHOTS"
if [ "$failures" -ne 0 ]; then
    echo "the service's access log:"
    cat "$access_log"
fi
[ "$failures" -eq 0 ]
