#!/usr/bin/env bash
# The whole product end to end: the real application in a real window under a virtual X
# server, driven with real input events, against the local service, in a home folder of its
# own. What shows is checked on screenshots; what cannot be seen is checked in the files the
# application writes.
# Usage: end-to-end.sh APPLICATION SERVICE SCREENSHOT_FOLDER
set -euo pipefail

app="$1"
service="$2"
DRIVER_SHOTS="$3"
rm -rf "$DRIVER_SHOTS"

source "$(dirname "$0")/../../scripts/lib/app-driver.sh"

driver_sandbox_home
ensembles="$HOME/Documents/Native Instruments/Reaktor 6/Ensembles"


registry_lacks() { ! grep -q "\"$1\"" "$support/installed.json" 2>/dev/null; }
mailed() { grep -q "mail to=$1" "$DRIVER_SERVICE_ERR"; }

field=1d2028 card=15171d background=0b0c0f primary=eceff5 install=edf0f5

driver_start_display
driver_start_service "$service" "$work/service" --package-delay-ms 300
# The newest news item is one too long for its card, without a link (the service reads its
# news file at every request).
python3 - "$work/service/news.json" <<'NEWS'
import json, sys
path = sys.argv[1]
news = json.load (open (path))
body = " ".join (["Un long article des nouvelles, qui ne tient pas sur les deux lignes de sa carte."] * 30) + " Fin."
news["news"].insert (0, {"id": "long-read", "title": "Un long article", "body": body, "url": "", "created_at": 1893456000})
json.dump (news, open (path, "w"), ensure_ascii=False)
NEWS
driver_start_app "$app"

# Each check of the screen takes screenshots until it holds or its time runs out.
shows() { driver_wait_for 15 driver_shows "$@"; }

# Signed out: the sign-in form.
check "the sign-in form shows its e-mail field" shows 01-sign-in 500 366 $field
check "the sign-in button sits under the password" shows 01-sign-in 500 462 $primary

# Sign in with the demo account: the catalogue appears, a card per product of the section.
driver_sign_in demo@velmora.example velmora-demo
check "the catalogue was loaded and cached" driver_wait_for 15 test -s "$support/catalog.cache.json"
for i in 0 1 2 3; do
    check "plug-ins: card $i is shown" shows 02-plugins $(driver_card_body $i) $card
done

# Orsa's long description scrolls under the wheel, the pointer over its text; Escape closes
# the panel.
line=252936
region_of() { convert "$DRIVER_SHOTS/$1.png" -crop "${4}x${5}+$2+$3" +repage -depth 8 rgb:- | md5sum; }
description_scrolled() { driver_shot 02b-wheeled && [ "$(region_of 02b-wheeled 592 520 376 120)" != "$(region_of 02a-panel 592 520 376 120)" ]; }
driver_click $(driver_card_artwork 3)
check "Orsa's panel opened" shows 02a-panel 560 500 $line
sleep 0.5
driver_shot 02a-panel
xdotool mousemove --window "$DRIVER_WINDOW" 780 590 click 5 click 5
check "the wheel over the description scrolled it" driver_wait_for 5 description_scrolled
driver_key Escape
check "Escape closed the panel" driver_wait_for 10 eval '! driver_shows 02c-closed 560 500 '"$line"

# The long news item opens whole in the panel's place: its body scrolls under the wheel, and
# Escape closes it.
driver_click $DRIVER_NEWS
driver_click 400 140
check "the long news item opened whole" shows 02d-news-item 560 500 $line
sleep 0.5
driver_shot 02d-news-item
news_scrolled() { driver_shot 02e-news-wheeled && [ "$(region_of 02e-news-wheeled 592 300 376 200)" != "$(region_of 02d-news-item 592 300 376 200)" ]; }
xdotool mousemove --window "$DRIVER_WINDOW" 780 400 click 5 click 5
check "the wheel scrolled the news item's body" driver_wait_for 5 news_scrolled
driver_key Escape
check "Escape closed the news item" driver_wait_for 10 eval '! driver_shows 02f-news-closed 560 500 '"$line"

driver_click $DRIVER_REAKTOR
check "ensembles: three cards are shown" shows 03-ensembles $(driver_card_body 0) $card $(driver_card_body 1) $card \
    $(driver_card_body 2) $card $(driver_card_body 3) $background
# Return signed in, so "Plugins" took the focus with its ring; the click hid it.
check "after a click no ring shows in the sidebar" eval '! driver_marked 03-no-ring 60 110 40 2'

# Install a demo ensemble with a hurried double-click: it is placed, recorded, and shown as
# installed, and the second click, on whatever took Install's place, undid nothing.
fenwy_installed() { test -f "$ensembles/Fenwy.ens" && driver_registry_has fenwy "$1"; }
driver_double_click $(driver_card_button 1 0 1)
check "Fenwy was placed in the Reaktor folder" driver_wait_for 20 test -f "$ensembles/Fenwy.ens"
check "Fenwy was recorded at 1.1.0" driver_wait_for 5 driver_registry_has fenwy 1.1.0
check "an installed card offers two actions" shows 04-installed $(driver_card_button_edge 1 1 2) $field
sleep 1
check "the double-click on Install left Fenwy installed" fenwy_installed 1.1.0

# The maker raises the version; at the next catalogue load the card offers the update.
sed -i 's/"version": "1.1.0"/"version": "1.2.0"/' "$work/service/catalogue.json"
driver_click $DRIVER_SIGN_OUT
check "signing out shows the form again" shows 05-signed-out 500 366 $field
driver_sign_in demo@velmora.example velmora-demo
check "the card offers three actions, the update first" shows 06-update-offered $(driver_card_button_edge 1 1 3) $field
# The new catalogue brought a new card in the old one's place, whose buttons ignore clicks for
# a moment: a person looks before clicking, and so does this test.
sleep 0.6
driver_double_click $(driver_card_button 1 0 3)
check "the update was recorded at 1.2.0" driver_wait_for 20 driver_registry_has fenwy 1.2.0

# Uninstall asks first: a click, or a double-click, only turns the button into "Confirmer".
check "the updated card offers two actions again" shows 06-updated $(driver_card_button_edge 1 1 2) $field
sleep 1
check "the double-click on Update left Fenwy installed at 1.2.0" fenwy_installed 1.2.0
driver_double_click $(driver_card_button 1 1 2)
sleep 1
driver_shot 06-asking
check "a double-click on Uninstall only asks" fenwy_installed 1.2.0
# Unanswered for four seconds the question goes, and the next click asks again.
sleep 4
driver_click $(driver_card_button 1 1 2)
sleep 1
check "after four seconds a click asks again instead of uninstalling" fenwy_installed 1.2.0
# A click on the question, once it has settled, uninstalls: the file and the registry entry go.
driver_click $(driver_card_button 1 1 2)
check "Fenwy was removed" driver_wait_for 10 test ! -e "$ensembles/Fenwy.ens"
check "Fenwy left the registry" driver_wait_for 5 registry_lacks fenwy
check "the card offers its install again" shows 07-uninstalled $(driver_card_button_edge 1 0 1) $install

# Create an account: the service mails the new address and the form returns to sign-in mode.
driver_click $DRIVER_SIGN_OUT
check "signing out shows the form" shows 08-signed-out 500 366 $field
driver_click $DRIVER_SWITCH_SIGN_IN_MODE
check "the create-account form shows its confirmation field" shows 08-create-account 500 449 $field
driver_fill $DRIVER_EMAIL_FIELD new.user@velmora.example
driver_fill $DRIVER_PASSWORD_FIELD "a long enough password"
driver_fill $DRIVER_CONFIRM_FIELD "a long enough password"
driver_click $DRIVER_SUBMIT_CREATE_MODE
check "the new address was mailed its confirmation link" driver_wait_for 10 mailed new.user@velmora.example
check "the form is back in sign-in mode" shows 09-account-created 500 449 $primary

# The header moves the borderless window; its close box ends the application.
window_at() { xdotool getwindowgeometry "$DRIVER_WINDOW" | grep -q "Position: $1,$2 "; }
read -r x0 y0 < <(xdotool getwindowgeometry "$DRIVER_WINDOW" | sed -n 's/.*Position: \([0-9]*\),\([0-9]*\) .*/\1 \2/p')
xdotool mousemove --window "$DRIVER_WINDOW" 500 20 mousedown 1 sleep 0.2 mousemove_relative -- 60 40 sleep 0.3 mouseup 1
check "dragging the header moves the window" driver_wait_for 5 window_at $((x0 + 60)) $((y0 + 40))

app_gone() { [ -z "$(ps -o stat= -p "$DRIVER_APP_PID" 2>/dev/null | grep -v Z)" ]; }
driver_click 978 22
check "the close box ends the application" driver_wait_for 10 app_gone

# A short second run under a real window manager: it draws no frame around the window, and
# can neither resize it nor be asked to, while the header still moves it.
driver_stop_app
check "the window manager is installed" eval "command -v openbox >/dev/null"
driver_start_window_manager
driver_start_app "$app"
fixed_size() { xprop -id "$DRIVER_WINDOW" WM_NORMAL_HINTS | grep -q "minimum size: $1 by $2" && xprop -id "$DRIVER_WINDOW" WM_NORMAL_HINTS | grep -q "maximum size: $1 by $2"; }
check "the window tells its fixed size" driver_wait_for 5 fixed_size 1000 680
# The rounded corners are cut from the whole window, even when the manager was still placing
# it at a smaller size: a mask of that size would leave the rest of it unreachable.
whole_shape() { xwininfo -shape -id "$DRIVER_WINDOW" | grep -q "Window shape extents:  $1x$2+0+0"; }
check "the rounded window keeps its whole area" driver_wait_for 5 whole_shape 1000 680
check "the window manager draws no frame" eval "xprop -id $DRIVER_WINDOW _NET_FRAME_EXTENTS | grep -q '= 0, 0, 0, 0$'"
window_size() { xwininfo -id "$DRIVER_WINDOW" | grep -q "Width: $1" && xwininfo -id "$DRIVER_WINDOW" | grep -q "Height: $2"; }
read -r x0 y0 < <(xdotool getwindowgeometry "$DRIVER_WINDOW" | sed -n 's/.*Position: \([0-9]*\),\([0-9]*\) .*/\1 \2/p')
# The manager handles requests in order: once the move that follows is done, the resize
# before it has been answered.
xdotool windowsize "$DRIVER_WINDOW" 700 450 windowmove "$DRIVER_WINDOW" $((x0 + 10)) $((y0 + 10))
check "a request to resize is refused" eval "driver_wait_for 5 window_at $((x0 + 10)) $((y0 + 10)) && window_size 1000 680"
# The application hands the drag to the window manager when it gets the press, which may take
# a moment: the pointer goes on in small steps until the window follows, then 60 by 40 more.
position() { xdotool getwindowgeometry "$DRIVER_WINDOW" | sed -n 's/.*Position: \([0-9]*\),\([0-9]*\) .*/\1 \2/p'; }
followed_header() {
    local px py wx wy
    read -r px py < <(xdotool getmouselocation | sed -n 's/x:\([0-9]*\) y:\([0-9]*\) .*/\1 \2/p')
    read -r wx wy < <(position)
    [ "$wx" -ge $((x0 + 70)) ] && [ "$wy" -ge $((y0 + 50)) ] && [ $((py - wy)) -ge 0 ] && [ $((py - wy)) -lt 44 ]
}
drag_header() {
    local start
    start=$(position)
    xdotool mousemove --window "$DRIVER_WINDOW" 500 20 mousedown 1
    for _ in $(seq 200); do
        [ "$(position)" != "$start" ] && break
        xdotool mousemove_relative -- 1 1 sleep 0.05
    done
    xdotool mousemove_relative -- 60 40 sleep 0.3 mouseup 1
    driver_wait_for 5 followed_header
}
# A manager still busy with the new window may miss the first press, as a person's first try
# can miss: one more drag then, as they would.
# (followed_header measures from 10 short of where a drag starts.)
again() { read -r x0 y0 < <(position); x0=$((x0 - 10)) y0=$((y0 - 10)); drag_header; }
check "dragging the header moves the managed window with the pointer" eval "drag_header || again"
check "the managed window kept its size" window_size 1000 680
driver_click 978 22
check "the close box ends the managed application" driver_wait_for 10 app_gone

echo "screenshots in $DRIVER_SHOTS"
[ "$failures" -eq 0 ]
