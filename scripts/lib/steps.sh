# One short line per step on the console, the steps' own output in a log file. Sourced by
# scripts/run and scripts/package; STEPS_LOG names the log and must be set first.

# step LABEL COMMAND...: runs the command with its output appended to the log. On failure,
# shows the first errors and where the whole output is, and exits.
step()
{
    local label="$1" started=$SECONDS
    shift
    printf '%s ... ' "$label"
    if "$@" >>"$STEPS_LOG" 2>&1; then
        echo "done ($((SECONDS - started)) s)"
        return 0
    fi
    echo "FAILED"
    {
        echo
        echo "The first errors:"
        grep -E -m 15 '(^|[^A-Za-z])([Ee]rror|ERROR|E:|FAIL)|No such|not found|missing' "$STEPS_LOG" || tail -n 15 "$STEPS_LOG"
        echo
        echo "Full output: $STEPS_LOG"
    } >&2
    exit 1
}
