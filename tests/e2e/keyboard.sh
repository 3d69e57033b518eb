#!/usr/bin/env bash
# The hub without a mouse: the real application in a real window under a virtual X server,
# driven with key presses only, against the local service. Sign in, reach a card, install it,
# open its panel and close it again, search, sign out and back in.
# Focus rings show only while the keyboard is in use, and a click hides them.
# Usage: keyboard.sh APPLICATION SERVICE SCREENSHOT_FOLDER
set -euo pipefail

app="$1"
service="$2"
DRIVER_SHOTS="$3"
rm -rf "$DRIVER_SHOTS"

source "$(dirname "$0")/../../scripts/lib/app-driver.sh"

driver_sandbox_home

shows() { driver_wait_for 10 driver_shows "$@"; }
tab() { local n="$1"; for _ in $(seq "$n"); do xdotool key Tab; sleep 0.05; done; sleep 0.3; }

card=15171d line=252936 background=0b0c0f primary=eceff5

driver_start_display
driver_start_service "$service" "$work/service"
driver_start_app "$app"

# No window manager here to give the new window the keyboard, as a desktop would: do it.
xdotool windowfocus --sync "$DRIVER_WINDOW"
sleep 0.3

# The e-mail field has the focus from the start and still shows its placeholder (right of
# the caret); Return moves to the password, Return signs in.
check "the focused, empty e-mail field shows its placeholder" driver_wait_for 5 driver_marked k00-placeholder 358 344 60 16
driver_type demo@velmora.example
driver_key Return
driver_type velmora-demo
driver_key Return
check "signed in without a click: the cards show" shows k01-signed-in $(driver_card_body 0) $card

# From the selected "Plugins" entry: three down to "Ensembles Reaktor", Space selects it.
tab 3
driver_key space
check "the Reaktor section shows" shows k02-reaktor $(driver_card_body 1) $card

# On through the rest of the sidebar, the search field and the tabs to the first card, its
# button, the second card (Fenwy) and its Install button; Return installs. Pressed twice in a
# row, the second Return lands on the button that took Install's place and undoes nothing.
ensembles="$HOME/Documents/Native Instruments/Reaktor 6/Ensembles"
fenwy_installed() { test -f "$ensembles/Fenwy.ens" && driver_registry_has fenwy 1.1.0; }
fenwy_gone() { test ! -e "$ensembles/Fenwy.ens" && ! grep -q '"fenwy"' "$support/installed.json"; }
tab 11
xdotool key --delay 120 Return Return
sleep 0.3
check "Fenwy was installed from the keyboard" driver_wait_for 20 driver_registry_has fenwy 1.1.0
sleep 1
check "the second Return left Fenwy installed" fenwy_installed

# The focus followed the card's new buttons to the first one; Tab to Uninstall. It asks
# first: Return twice in a row only asks, and unanswered the question goes after four seconds.
xdotool key Tab
sleep 0.3
xdotool key --delay 120 Return Return
sleep 1
check "a double Return on Uninstall only asks" fenwy_installed
sleep 4
check "the unanswered question went, uninstalling nothing" fenwy_installed

# Asked again, Return on the focused question uninstalls; the focus goes on to Install,
# which installs it again for the panel below.
driver_key Return
sleep 0.5
driver_key Return
check "Return on the question uninstalled Fenwy" driver_wait_for 10 fenwy_gone
sleep 1
driver_key Return
check "Return on Install, where the focus went, installed Fenwy again" driver_wait_for 20 fenwy_installed

# The focus stayed on the card's buttons; back once to the card, and Return opens its panel.
sleep 1
xdotool key shift+Tab
sleep 0.3
driver_key Return
check "the detail panel opened" shows k03-panel 560 500 $line

driver_key Escape
check "Escape closed the panel" shows k04-closed 560 500 $background

driver_key Return
check "the focus went back to the card: Return opens the panel again" shows k05-again 560 500 $line

# Tab goes from the panel through its three buttons (Afficher, Désinstaller, Vérifier) to its
# close button, which Return presses.
tab 4
driver_key Return
check "Tab reached the close button after the panel's buttons" shows k05b-closed-by-x 560 500 $background

# Open again, Tab on past the close button into the sidebar: the ring is on "Plugins".
# Escape from there still closes the panel; a click hides the ring, the focus staying put.
plugins_ring="60 110 40 2" # along the top of the entry, above its label
driver_key Return
check "the panel opened again" shows k05c-again 560 500 $line
tab 5
check "Tab wrapped to the sidebar: a ring on Plugins" driver_marked k05d-ring $plugins_ring
driver_key Escape
check "Escape from the sidebar closed the panel" shows k05e-escape-from-sidebar 560 500 $background
check "the focus and its ring stayed on Plugins" driver_marked k05e-escape-from-sidebar $plugins_ring
driver_click $DRIVER_PLUGINS
check "a click hid the ring" driver_wait_for 10 eval '! driver_marked k05f-clicked '"$plugins_ring"

# The search from the keyboard: "/" reaches the field, a query that matches nothing leaves
# no card, Escape empties it and the cards come back; Ctrl+F from the tabs too.
driver_key slash
driver_type zzz
check "\"/\" reached the search field: no card matches" shows k06-slash-search $(driver_card_body 0) $background
driver_key Escape
check "Escape emptied the search: the cards are back" shows k07-search-emptied $(driver_card_body 0) $card
driver_key Tab
driver_key ctrl+f
driver_type zzz
check "Ctrl+F reached the search field" shows k08-ctrl-f-search $(driver_card_body 0) $background
driver_key Escape
check "Escape emptied it again" shows k09-search-emptied $(driver_card_body 0) $card

# Escape in the emptied field leaves it for the grid: Return then opens the focused card's
# panel. With the panel open and a query typed, the first Escape empties the query, the next
# one, in the empty field, closes the panel; "/" then reaches the field again.
driver_key Escape
driver_key Return
check "Escape in the empty field gave the keyboard to a card: Return opened its panel" shows k09b-panel-from-grid 560 500 $line
driver_key slash
driver_type zzz
driver_key Escape
check "the first Escape emptied the query and left the panel open" shows k09c-query-emptied 560 500 $line
driver_key Escape
check "Escape from the empty search field closed the panel" driver_wait_for 10 eval '! driver_shows k09d-panel-closed 560 500 '"$line"
driver_key slash

# Sign out from the keyboard (Shift+Tab from the search field reaches "Se déconnecter"):
# the form keeps the address and puts the keyboard in the empty password field, so the
# password and Return sign in again.
xdotool key shift+Tab
sleep 0.3
driver_key Return
check "signed out from the keyboard: the form is back" shows k10-signed-out 500 449 $primary
driver_type velmora-demo
driver_key Return
check "the kept address and the password typed after it signed in again" shows k11-signed-in-again $(driver_card_body 0) $card

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
