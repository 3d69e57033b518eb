#!/usr/bin/env bash
# An account made from the form: once the service has taken it, the form is back in sign-in
# mode with the address kept, and the caret waits in the password field, so that what is
# typed next is the password and not more of the address.
# Usage: account-created.sh APPLICATION SERVICE SCREENSHOT_FOLDER
set -euo pipefail

# A message bus of its own, without a keyring: a session another pass left in the desktop's
# store must not sign this window in.
[ -n "${VLM_OWN_BUS:-}" ] || exec env VLM_OWN_BUS=1 dbus-run-session -- "$0" "$@"

app="$1"
service="$2"
DRIVER_SHOTS="$3"
rm -rf "$DRIVER_SHOTS"

source "$(dirname "$0")/../../scripts/lib/app-driver.sh"

driver_sandbox_home
driver_start_display
driver_start_service "$service" "$work/service"
driver_start_app "$app"

shows() { driver_wait_for 15 driver_shows "$@"; }
mailed() { grep -q "mail to=$1" "$DRIVER_SERVICE_ERR"; }
field=1d2028 primary=edf0f5

driver_click $DRIVER_SWITCH_SIGN_IN_MODE
check "the create-account form shows its confirmation field" shows a1-create-account 500 449 $field
driver_fill $DRIVER_EMAIL_FIELD new.user@velmora.example
driver_fill $DRIVER_PASSWORD_FIELD "a long enough password"
driver_fill $DRIVER_CONFIRM_FIELD "a long enough password"
# Sent from the keyboard, from the confirmation field, which the sign-in mode then hides.
driver_key Return
check "the new address was mailed its confirmation link" driver_wait_for 10 mailed new.user@velmora.example
check "the form is back in sign-in mode" shows a2-account-created 420 440 $primary

# The fields as drawn (x from 380 to 620): the address row and the password row.
region() { convert "$DRIVER_SHOTS/$1.png" -crop "240x30+380+$2" +repage "$DRIVER_SHOTS/$1-$3.png"; }
same() { [ "$(compare -metric AE "$DRIVER_SHOTS/$1" "$DRIVER_SHOTS/$2" null: 2>&1)" = "0" ]; }

sleep 0.6
driver_shot a3-before
region a3-before 337 email
region a3-before 383 password
driver_type "typed"
driver_shot a4-after
region a4-after 337 email
region a4-after 383 password

check "what is typed goes to the password field" eval '! same a3-before-password.png a4-after-password.png'
check "and not to the address" same a3-before-email.png a4-after-email.png

[ "$failures" -eq 0 ]
