#!/usr/bin/env bash
# Pause, quit and carry on: the real application under a virtual X server against a package
# host held to a rate, so a large download can be caught half-way. The person pauses it, quits
# with Ctrl+Q and starts the hub again: the download is still paused, its bytes kept and not
# growing, until Reprendre carries it on from where it stopped, up to the installed product.
# Usage: pause-resume.sh APPLICATION SERVICE SCREENSHOT_FOLDER
set -euo pipefail

app="$1"
service="$2"
DRIVER_SHOTS="$3"
rm -rf "$DRIVER_SHOTS"

source "$(dirname "$0")/../../scripts/lib/app-driver.sh"

driver_sandbox_home

# The generated product installs as an ensemble, into the sandbox home's Reaktor folder: the
# pass writes nothing outside its own folders.
placed="$HOME/Documents/Native Instruments/Reaktor 6/Ensembles/Generated Library"

downloads="$HOME/.cache/Velmora/Downloads"
paused_file="$support/downloads.paused.json"
access_log="$work/access.log"

shows() { driver_wait_for 20 driver_shows "$@"; }
partial_size() { find "$downloads" -maxdepth 1 -name '*.part' -printf '%s\n' 2>/dev/null | head -n 1; }
partial_has_at_least() { [ "$(partial_size)" -ge "$1" ] 2>/dev/null; }
paused_names_it() { grep -q '"generated-library"' "$paused_file" 2>/dev/null; }
cache_changed_since() { [ "$(stat -c %.9Y "$support/catalog.cache.json")" != "$1" ]; }
app_gone() { [ -z "$(ps -o stat= -p "$DRIVER_APP_PID" 2>/dev/null | grep -v Z)" ]; }
# Out of every card's way, so no button shows its hover colour in a screenshot.
pointer_aside() { xdotool mousemove --window "$DRIVER_WINDOW" 900 600; }
# The pixels of the card's first button inside its edges (whose smoothing follows the card's
# background): its label, read by comparing two screenshots.
first_button() {
    local left top width
    read -r left top width <<<"$(driver_button_box 0 0 2)"
    convert "$DRIVER_SHOTS/$1.png" -crop "$((width - 16))x20+$((left + 8))+$((top + 4))" +repage -depth 8 rgb:- | md5sum
}
# The generated product alone in the grid, as its first card: a search from the keyboard.
find_product() {
    xdotool windowfocus --sync "$DRIVER_WINDOW" 2>/dev/null || true
    driver_key slash
    driver_type "generated"
}
# A running or paused download: two buttons, neither of them primary, under the card's texts.
two_plain_buttons() {
    driver_shows "$1" $(driver_card_button_edge 0 0 2) $field $(driver_card_button_edge 0 1 2) $field
}
# The first byte each request for the package asked for (0 for one without a range), in order.
package_request_starts() {
    awk '$1 == "GET" && $2 ~ /^\/packages\/generated-library-linux-1\.0\.0\.zip$/ {
             n = 0; if ($3 == 206 && $4 ~ /^bytes=[0-9]+-$/) { n = substr ($4, 7); sub (/-$/, "", n) }
             print n + 0 }' "$access_log"
}
# The resumed request asked for the package from a byte past its start, and not past what was
# kept.
resumed_past_start() {
    local start
    start=$(package_request_starts | tail -n 1)
    echo "     the last package request began at byte $start; $size_at_quit bytes were kept"
    [ "$start" -gt 0 ] && [ "$start" -le "$size_at_quit" ]
}

field=1d2028 card=15171d

# 40 MiB at 1.6 MB/s: a download of about 26 s, long enough to be caught.
driver_start_display
driver_start_service "$service" "$work/service" --generated-library 4:40 --generated-library-to reaktor --package-rate 1600000 --access-log "$access_log"
driver_start_app "$app"

driver_sign_in demo@velmora.example velmora-demo
check "the catalogue was loaded and cached" driver_wait_for 20 test -s "$support/catalog.cache.json"
find_product
check "the search leaves the generated product's card" shows 01-found $(driver_card_body 0) $card
# The card came with the catalogue: its buttons ignore clicks for a moment, so the test
# looks before clicking as a person does.
sleep 0.6

driver_click $(driver_card_button 0 0 1)
check "the download began and wrote some bytes" driver_wait_for 30 partial_has_at_least $((4 * 1048576))
pointer_aside
check "a running download offers two actions" driver_wait_for 20 two_plain_buttons 02-downloading
downloading_label=$(first_button 02-downloading)

driver_click $(driver_card_button 0 0 2)
check "pausing records the product as paused" driver_wait_for 10 paused_names_it
pointer_aside
paused_label_differs() { two_plain_buttons 03-paused && [ "$(first_button 03-paused)" != "$downloading_label" ]; }
check "the first button changed its label, from Pause to Reprendre" driver_wait_for 20 paused_label_differs
paused_label=$(first_button 03-paused)
check "the partial download stays" partial_has_at_least 1048576

# Ctrl+Q, and the hub starts again with its stored session.
driver_key ctrl+q
check "Ctrl+Q ends the application" driver_wait_for 20 app_gone
wait "$DRIVER_APP_PID" 2>/dev/null || true
DRIVER_APP_PID=""
size_at_quit=$(partial_size)
check "the partial download outlived the quit" partial_has_at_least 1048576

# The cache's time to the nanosecond: the next fetch rewrites it.
cached_at=$(stat -c %.9Y "$support/catalog.cache.json")
driver_start_app "$app"
check "the session resumed and the catalogue was fetched again" driver_wait_for 30 cache_changed_since "$cached_at"
find_product
pointer_aside
still_paused() { two_plain_buttons 04-still-paused && [ "$(first_button 04-still-paused)" = "$paused_label" ]; }
check "after the restart the card still offers Reprendre and Annuler" driver_wait_for 30 still_paused
check "the paused products still name it" paused_names_it
# A wait in which nothing may happen: there is no condition to wait for.
sleep 3
check "the partial download did not grow while paused" test "$(partial_size)" = "$size_at_quit"
driver_shot 05-en-pause

driver_click $(driver_card_button 0 0 2)
check "the resumed download is placed and recorded" driver_wait_for 90 driver_registry_has generated-library 1.0.0
check "the product's folder is in the ensembles folder" test -d "$placed"
check "the resumed request asked for the bytes from past the start" resumed_past_start
pointer_aside
driver_shot 06-installed

if [ "$failures" -ne 0 ]; then
    echo "the service's access log:"
    cat "$access_log"
fi
[ "$failures" -eq 0 ]
