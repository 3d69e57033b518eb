# Drives the application in a virtual X server with real input events.
# Sourced by scripts/show-headless and the end-to-end tests; every function works on the
# globals below, and driver_stop ends whatever was started.

DRIVER_XVFB_PID=""
DRIVER_WM_PID=""
DRIVER_APP_PID=""
DRIVER_SERVICE_PID=""
DRIVER_WINDOW=""
DRIVER_SHOTS="${DRIVER_SHOTS:-}"
# Where the local service's standard error (its mail lines) goes: a temporary file unless
# the caller names one before starting the service; "-" leaves it on the caller's own
# standard error (scripts/run: the terminal).
DRIVER_SERVICE_ERR="${DRIVER_SERVICE_ERR:-}"

# check WHAT COMMAND...: runs one check of a test script, prints "ok" or "FAIL" with WHAT,
# and counts the failures in the global "failures".
failures=0
check()
{
    local what="$1"
    shift
    if "$@"; then
        echo "ok   $what"
    else
        echo "FAIL $what"
        failures=$((failures + 1))
    fi
}

# driver_sandbox_home: a throwaway home folder for one test script (French, no XDG folders of
# the caller's), removed with everything started when the script exits. Sets the globals
# "work" (a scratch folder around it), "HOME" and "support" (the hub's support folder).
driver_sandbox_home()
{
    work=$(mktemp -d)
    trap 'driver_stop; rm -rf "$work"' EXIT

    export HOME="$work/home" VLM_LANG=fr
    unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME
    mkdir -p "$HOME"
    support="$HOME/.config/Velmora/Hub"
}

# driver_registry_has ID VERSION: the hub's registry records product ID at VERSION.
driver_registry_has()
{
    grep -A1 "\"$1\"" "$support/installed.json" 2>/dev/null | grep -q "\"version\": \"$2\""
}

driver_stop()
{
    # Their exit statuses after the signal say nothing about the run.
    local pid
    for pid in "$DRIVER_APP_PID" "$DRIVER_SERVICE_PID" "$DRIVER_WM_PID" "$DRIVER_XVFB_PID"; do
        [ -n "$pid" ] || continue
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    DRIVER_APP_PID="" DRIVER_SERVICE_PID="" DRIVER_WM_PID="" DRIVER_XVFB_PID=""
    return 0
}

# driver_start_display: a virtual screen of its own. The server picks a free display number
# itself and writes it to a pipe, so two scripts started at once never share one. The screen
# is DRIVER_SCREEN (default 1280x800x24) at DRIVER_DPI dots per inch (default the server's).
driver_start_display()
{
    local fifo n="" dpi=()
    [ -z "${DRIVER_DPI:-}" ] || dpi=(-dpi "$DRIVER_DPI")
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 "${DRIVER_SCREEN:-1280x800x24}" "${dpi[@]}" -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
    DRIVER_XVFB_PID=$!
    read -r -t 10 n <"$fifo" || true
    rm -f "$fifo"
    if [ -n "$n" ]; then
        export DISPLAY=":$n"
        for _ in $(seq 50); do
            xdpyinfo >/dev/null 2>&1 && return 0
            sleep 0.1
        done
    fi
    kill "$DRIVER_XVFB_PID" 2>/dev/null
    echo "no virtual display could be started" >&2
    return 1
}

# driver_start_window_manager: openbox on the virtual screen, once it has announced itself.
driver_start_window_manager()
{
    # Now and then (about one run in fifteen here, cause unknown) openbox is not up within the
    # wait: it is started once more, and what it said is shown if it still is not.
    local attempt log
    log=$(mktemp)
    for attempt in 1 2; do
        openbox --sm-disable >"$log" 2>&1 &
        DRIVER_WM_PID=$!
        if driver_wait_for 10 driver_window_manager_running; then
            rm -f "$log"
            return 0
        fi
        # A killed process's wait fails, which must not end a script run with "set -e"
        # before its second attempt.
        kill -9 "$DRIVER_WM_PID" 2>/dev/null || true
        wait "$DRIVER_WM_PID" 2>/dev/null || true
        DRIVER_WM_PID=""
    done
    echo "the window manager did not start:" >&2
    cat "$log" >&2
    rm -f "$log"
    return 1
}

driver_window_manager_running()
{
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"
}

# driver_stop_app: ends the application (if it still runs) and waits for it.
driver_stop_app()
{
    [ -n "$DRIVER_APP_PID" ] || return 0
    kill "$DRIVER_APP_PID" 2>/dev/null || true
    wait "$DRIVER_APP_PID" 2>/dev/null || true
    DRIVER_APP_PID=""
}

# driver_start_service BINARY DATA_DIR [OPTIONS...]: the local service; exports VLM_API.
# Its mail lines go to DRIVER_SERVICE_ERR. It listens on DRIVER_SERVICE_PORT when set (a
# service started again where the application expects it), on a free port otherwise.
driver_start_service()
{
    local binary="$1" data="$2"
    shift 2
    local out port="${DRIVER_SERVICE_PORT:-0}"
    out=$(mktemp)
    [ -n "$DRIVER_SERVICE_ERR" ] || DRIVER_SERVICE_ERR=$(mktemp)
    if [ "$DRIVER_SERVICE_ERR" = "-" ]; then
        "$binary" --port "$port" --data "$data" "$@" >"$out" &
    else
        "$binary" --port "$port" --data "$data" "$@" >"$out" 2>"$DRIVER_SERVICE_ERR" &
    fi
    DRIVER_SERVICE_PID=$!
    for _ in $(seq 100); do
        if [ -s "$out" ]; then
            VLM_API=$(head -n 1 "$out")
            export VLM_API
            rm -f "$out"
            return 0
        fi
        sleep 0.1
    done
    echo "the local service did not start" >&2
    return 1
}

# driver_stop_service: ends the local service (if it runs) and waits for it.
driver_stop_service()
{
    [ -n "$DRIVER_SERVICE_PID" ] || return 0
    kill "$DRIVER_SERVICE_PID" 2>/dev/null || true
    wait "$DRIVER_SERVICE_PID" 2>/dev/null || true
    DRIVER_SERVICE_PID=""
}

# driver_start_app BINARY: starts the application and waits for its window.
driver_start_app()
{
    "$1" &
    DRIVER_APP_PID=$!
    DRIVER_WINDOW=""
    for _ in $(seq 100); do
        DRIVER_WINDOW=$(xdotool search --onlyvisible --name "^VLM Vavezi$" 2>/dev/null | head -n 1) && [ -n "$DRIVER_WINDOW" ] && break
        sleep 0.1
    done
    [ -n "$DRIVER_WINDOW" ] || { echo "the application window did not appear" >&2; return 1; }
    # Mapped is not yet painted: wait until the window shows more than one colour.
    driver_wait_for 20 driver_painted || { echo "the application window stayed blank" >&2; return 1; }
}

driver_painted()
{
    [ "$(import -window "$DRIVER_WINDOW" png:- 2>/dev/null | convert png:- -format %k info: 2>/dev/null)" -gt 1 ] 2>/dev/null
}

# driver_click X Y: a left click at a point of the window.
driver_click()
{
    xdotool mousemove --window "$DRIVER_WINDOW" "$1" "$2" sleep 0.05 click 1
    sleep 0.3
}

# driver_double_click X Y [GAP_MS]: two left clicks at a point, GAP_MS apart (120 by
# default), as a hurried person makes them.
driver_double_click()
{
    xdotool mousemove --window "$DRIVER_WINDOW" "$1" "$2" sleep 0.05 click --repeat 2 --delay "${3:-120}" 1
    sleep 0.3
}

# driver_type TEXT: types into whatever has the keyboard focus.
driver_type()
{
    xdotool type --delay 5 -- "$1"
    sleep 0.1
}

driver_key()
{
    xdotool key "$@"
    sleep 0.3
}

# driver_shot NAME: a screenshot of the window, NAME.png in DRIVER_SHOTS.
driver_shot()
{
    mkdir -p "$DRIVER_SHOTS"
    import -window "$DRIVER_WINDOW" "$DRIVER_SHOTS/$1.png"
}

# driver_pixel NAME X Y: the colour of one pixel of a screenshot, as rrggbb.
driver_pixel()
{
    convert "$DRIVER_SHOTS/$1.png" -crop "1x1+$2+$3" -depth 8 txt:- | tail -n 1 | grep -o '#[0-9A-Fa-f]\{6\}' | tr -d '#' | tr 'A-F' 'a-f'
}

# driver_region_colours NAME X Y W H: how many colours a region of a screenshot holds (1:
# plain, more: something is drawn there).
driver_region_colours()
{
    convert "$DRIVER_SHOTS/$1.png" -crop "${4}x${5}+$2+$3" +repage -format %k info:
}

# driver_marked NAME X Y W H: takes screenshot NAME and tells whether the region holds more
# than one colour.
driver_marked()
{
    driver_shot "$1"
    [ "$(driver_region_colours "$@")" -gt 1 ]
}

# driver_shows NAME X Y RRGGBB [X Y RRGGBB]...: takes screenshot NAME and tells whether each
# point has its colour.
driver_shows()
{
    local name="$1"
    shift
    driver_shot "$name"
    while [ $# -ge 3 ]; do
        [ "$(driver_pixel "$name" "$1" "$2")" = "$3" ] || return 1
        shift 3
    done
}

# driver_wait_for SECONDS COMMAND...: runs COMMAND until it succeeds or the time runs out.
driver_wait_for()
{
    local tries=$(( $1 * 10 ))
    shift
    for _ in $(seq "$tries"); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# The window's layout, in window coordinates.
DRIVER_EMAIL_FIELD="500 352"
DRIVER_PASSWORD_FIELD="500 398"
DRIVER_CONFIRM_FIELD="500 444"
DRIVER_SWITCH_SIGN_IN_MODE="417 491"
DRIVER_SUBMIT_CREATE_MODE="500 533"
DRIVER_PLUGINS="100 125"
DRIVER_UPDATES="100 161"
DRIVER_NEWS="100 197"
DRIVER_REAKTOR="100 285"
DRIVER_SIGN_OUT="100 651"
DRIVER_UPDATE_ALL="620 22" # just inside the update-all button's left end, in its place of the title row (French)

# driver_button_box INDEX BUTTON COUNT: left, top and width of a card's button, for the
# cards in the first two rows of the grid (two columns of 300 x 278 cards, buttons 28 high
# along the bottom, 16 px margins and 8 px gaps).
driver_button_box()
{
    local index=$1 button=$2 count=$3
    local width=$(( (300 - 8 * count - 24) / count ))
    echo "$(( 224 + (index % 2) * 312 + 16 + button * (width + 8) )) $(( 112 + (index / 2) * 290 + 234 )) $width"
}

# driver_card_button INDEX BUTTON COUNT: the centre of a card's button.
driver_card_button()
{
    local left top width
    read -r left top width <<<"$(driver_button_box "$@")"
    echo "$(( left + width / 2 )) $(( top + 14 ))"
}

# driver_card_artwork INDEX: a point on a card's artwork band, which opens its detail panel.
driver_card_artwork()
{
    local index=$1
    echo "$(( 224 + (index % 2) * 312 + 150 )) $(( 112 + (index / 2) * 290 + 75 ))"
}

# driver_card_button_edge INDEX BUTTON COUNT: a point just inside a button's top-left
# corner, clear of its label, where its fill shows.
driver_card_button_edge()
{
    local left top width
    read -r left top width <<<"$(driver_button_box "$@")"
    echo "$(( left + 6 )) $(( top + 5 ))"
}

# driver_card_body INDEX: a point of a card's plain background, right of its texts.
driver_card_body()
{
    local index=$1
    echo "$(( 224 + (index % 2) * 312 + 292 )) $(( 112 + (index / 2) * 290 + 228 ))"
}

# driver_panel_button_box INDEX: left, top and width of the detail panel's button INDEX (the
# panel over the right 440 px under the header, its 120 x 30 buttons 128 apart).
driver_panel_button_box()
{
    echo "$(( 560 + 32 + 128 * $1 )) $(( 44 + 420 )) 120"
}

# driver_panel_button INDEX: the centre of the detail panel's button INDEX.
driver_panel_button()
{
    local left top width
    read -r left top width <<<"$(driver_panel_button_box "$1")"
    echo "$(( left + width / 2 )) $(( top + 15 ))"
}

# driver_fill X Y TEXT: replaces the text of the field at X Y.
driver_fill()
{
    driver_click "$1" "$2"
    driver_key ctrl+a BackSpace
    driver_type "$3"
}

# driver_sign_in EMAIL PASSWORD: fills the sign-in form and submits it with Return.
driver_sign_in()
{
    driver_fill $DRIVER_EMAIL_FIELD "$1"
    driver_fill $DRIVER_PASSWORD_FIELD "$2"
    driver_key Return
}

# driver_read NAME X Y W H: the text of a region of screenshot NAME as optical character
# recognition (tesseract, French) reads it, its lines joined by spaces. Light text on a dark
# ground and dark text on a light one read alike.
driver_read()
{
    local shot="$DRIVER_SHOTS/$1.png" crop="${4}x${5}+$2+$3" negate=()
    # Recognition reads dark letters on a light ground: a dark region is turned over first.
    [ "$(convert "$shot" -crop "$crop" +repage -colorspace Gray -format '%[fx:mean<0.5]' info:)" = 1 ] && negate=(-negate)
    # Four times larger, the window's small letters are as large as a scanned page's. One
    # thread: its threads only wait for each other on a region this small, the more so on a
    # busy machine.
    convert "$shot" -crop "$crop" +repage -colorspace Gray -resize 400% "${negate[@]}" -normalize png:- \
        | OMP_THREAD_LIMIT=1 tesseract - - -l fra --psm 6 2>/dev/null | tr '\n' ' ' | sed 's/  */ /g; s/^ //; s/ $//'
}

# driver_reads_like TEXT EXPECTED [start]: TEXT, as recognition read it, is EXPECTED but for
# what recognition gets wrong now and then (accents, case, punctuation, a letter here and
# there), its numbers exactly the same; with "start", TEXT begins so.
driver_reads_like()
{
    python3 - "$@" <<'PYTHON'
import difflib, sys, unicodedata

def plain (text):
    letters = unicodedata.normalize ("NFKD", text.lower())
    letters = "".join (c for c in letters if c.isalnum() or c == " ")
    return " ".join (letters.split())

def numbers (text):
    # A lone 1 is often read as the letter l or I.
    return [w for w in ("1" if w in ("l", "i") else w for w in text.split()) if w.isdigit()]

read, expected = plain (sys.argv[1]), plain (sys.argv[2])
if len (sys.argv) > 3 and sys.argv[3] == "start":
    read = read[: len (expected)]
alike = expected and difflib.SequenceMatcher (None, read, expected).ratio() >= 0.8
sys.exit (0 if alike and numbers (read) == numbers (expected) else 1)
PYTHON
}
