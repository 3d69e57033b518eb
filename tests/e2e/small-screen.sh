#!/usr/bin/env bash
# A screen too small for the window at its display's scale: a 1920×1080 screen at 192 dots
# per inch (scale 2) would make the window 2000×1360. It must instead be shown whole at the
# largest scale that fits, fully on the screen, and keep that size.
# Usage: small-screen.sh APPLICATION SCREENSHOT_FOLDER
set -euo pipefail

# A message bus of its own, without a keyring: a session another pass left in the desktop's
# store must not sign this window in.
[ -n "${VLM_OWN_BUS:-}" ] || exec env VLM_OWN_BUS=1 dbus-run-session -- "$0" "$@"

app="$1"
DRIVER_SHOTS="$2"
rm -rf "$DRIVER_SHOTS"

source "$(dirname "$0")/../../scripts/lib/app-driver.sh"

driver_sandbox_home

# The scale comes from the desktop's setting where GNOME's settings are at hand, else from the
# screen's dots per inch: both say 2.
export GSETTINGS_BACKEND=keyfile
gsettings set org.gnome.desktop.interface scaling-factor 2 2>/dev/null || true

DRIVER_SCREEN=1920x1080x24 DRIVER_DPI=192 driver_start_display
driver_start_window_manager
driver_start_app "$app"

# The window's place and size on the screen, in real pixels: "X Y WIDTH HEIGHT".
geometry()
{
    xwininfo -id "$DRIVER_WINDOW" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
                                         /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, y, w, h }'
}

on_screen() { read -r x y w h <<<"$(geometry)"; [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le 1920 ] && [ $((y + h)) -le 1080 ]; }
largest_that_fits() { read -r _ _ w h <<<"$(geometry)"; [ "$h" -ge 1070 ] && [ "$h" -le 1080 ] && [ "$w" -ge 1560 ] && [ "$w" -le 1600 ]; }

check "the window lies wholly on the screen" driver_wait_for 10 on_screen
check "it is as large as the screen allows, in its own proportions" largest_that_fits
driver_shot small-screen
echo "window at $(geometry)"

# The window manager is told that size, and keeps the window at it.
sleep 1
check "it keeps that size and place" on_screen
check "and that scale" largest_that_fits

# Ctrl+Q quits as the close box does, here from the focused e-mail field.
app_gone() { [ -z "$(ps -o stat= -p "$DRIVER_APP_PID" 2>/dev/null | grep -v Z)" ]; }
driver_key ctrl+q
check "Ctrl+Q ends the application" driver_wait_for 10 app_gone

[ "$failures" -eq 0 ]
