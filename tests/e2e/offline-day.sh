#!/usr/bin/env bash
# A day that starts on a train: the real application under a virtual X server, started with
# a stored session while the service is down. It shows the cached catalogue, resumes by
# itself once the service is back, then the person searches and updates everything at once.
# Usage: offline-day.sh APPLICATION SERVICE SCREENSHOT_FOLDER
set -euo pipefail

app="$1"
service="$2"
DRIVER_SHOTS="$3"
rm -rf "$DRIVER_SHOTS"

source "$(dirname "$0")/../../scripts/lib/app-driver.sh"

driver_sandbox_home

shows() { driver_wait_for 15 driver_shows "$@"; }
cache_changed_since() { [ "$(stat -c %Y "$support/catalog.cache.json")" -gt "$1" ]; }

field=1d2028 card=15171d background=0b0c0f

# Two products installed at versions older than the catalogue's.
mkdir -p "$support"
cat >"$support/installed.json" <<JSON
{
  "fenwy": { "version": "0.9.0", "paths": [ "$HOME/Fenwy.ens" ] },
  "brenta": { "version": "0.9.0", "paths": [ "$HOME/Brenta.vst3" ] }
}
JSON

driver_start_display
driver_start_service "$service" "$work/service" --package-delay-ms 300
port="${VLM_API##*:}"
driver_start_app "$app"

# Yesterday: signed in once, which left a stored session and a cached catalogue.
driver_sign_in demo@velmora.example velmora-demo
check "the catalogue was loaded and cached" driver_wait_for 15 test -s "$support/catalog.cache.json"
driver_stop_app
driver_stop_service

# Today, offline: the signed-in screen comes from the cache, not the sign-in form.
driver_start_app "$app"
for i in 0 1 2 3; do
    check "offline: card $i of the cached catalogue is shown" shows 01-offline $(driver_card_body $i) $card
done
cached_at=$(stat -c %Y "$support/catalog.cache.json")
sleep 1.1

# The network comes back: the session resumes and the catalogue loads with no action.
DRIVER_SERVICE_PORT="$port" driver_start_service "$service" "$work/service" --package-delay-ms 300
check "the session resumed and the catalogue was fetched again" driver_wait_for 45 cache_changed_since "$cached_at"

# Search from the keyboard: "/" then part of a name, without its accents or capitals.
xdotool windowfocus --sync "$DRIVER_WINDOW" 2>/dev/null || true
driver_key slash
driver_type "quil"
check "search leaves the two Quilon cards" shows 02-search $(driver_card_body 0) $card $(driver_card_body 1) $card \
    $(driver_card_body 2) $background
driver_key Escape
check "Escape brings every card back" shows 03-search-cleared $(driver_card_body 2) $card

# Update all, from the Updates view: both products are updated and recorded.
driver_click $DRIVER_UPDATES
driver_click $DRIVER_UPDATE_ALL
check "Fenwy was updated to the catalogue's version" driver_wait_for 30 driver_registry_has fenwy 1.1.0
check "Brenta was updated to the catalogue's version" driver_wait_for 30 driver_registry_has brenta 1.0.3
check "nothing is left to update" shows 04-all-updated $(driver_card_body 0) $background
