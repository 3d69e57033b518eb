# Shared by the verify, partial-update and repair benchmarks: checks the disk and the tools,
# builds vlm_update_once and the local service, starts the service with its generated library
# and an access log, signs in as the demo account to read download information (manifest
# included), and adds up the bytes the service sent. Sourced from the repository's root, with
# "set -euo pipefail" in force.

# A failed install inside a $(...) must stop the benchmark, not yield a figure.
shopt -s inherit_errexit

build_dir="${VLM_BUILD_DIR:-build}"
driver="$build_dir/bench/vlm_update_once"
service_binary="$build_dir/tools/local-service/vlm-local-service"
product=generated-library
item="Generated Library:app"
work=""
service_pids=()

library_cleanup()
{
    local pid
    for pid in "${service_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${service_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    if [ -n "$work" ]; then rm -rf "$work"; fi
}

# library_prepare: enough free disk, the tools, the two programs built (four jobs at most),
# and the work folder with its cleanup.
library_prepare()
{
    local free_kib tool
    free_kib=$(df -k --output=avail /work | tail -n 1)
    if [ "$free_kib" -lt $((8 * 1024 * 1024)) ]; then
        df -h /work >&2
        echo "bench: fewer than 8 GiB free on /work; not starting" >&2
        exit 1
    fi
    echo "free on /work: $(df -h --output=avail /work | tail -n 1 | tr -d ' ')"
    for tool in curl python3 sha256sum bc; do
        command -v "$tool" >/dev/null || { echo "bench: $tool is needed (apt-get install curl python3 coreutils bc)" >&2; exit 1; }
    done
    cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
    cmake --build "$build_dir" -j4 --target vlm_update_once vlm-local-service >/dev/null

    work=$(mktemp -d /work/vlm-bench.XXXXXX 2>/dev/null || mktemp -d)
    trap library_cleanup EXIT
    trap 'exit 130' INT TERM
}

# library_serve NAME FILES:MIB: starts a service of its own with the generated library of that
# size (data in $work/NAME), version 2.0.0 offered while $work/NAME.v2 exists; sets base,
# token, access_log and update_file. Generating the packages comes first and may take a while.
library_serve()
{
    local name="$1" size="$2" _
    local data="$work/$name"
    access_log="$work/$name.access.log"
    update_file="$work/$name.v2"
    rm -f "$update_file"
    : >"$access_log"
    "$service_binary" --port 0 --auto-confirm --data "$data" --generated-library "$size" \
        --generated-update-file "$update_file" --access-log "$access_log" \
        >"$work/$name.out" 2>"$work/$name.err" &
    service_pids+=($!)
    base=""
    for _ in $(seq 3000); do
        base=$(head -n 1 "$work/$name.out")
        [ -n "$base" ] && break
        kill -0 "${service_pids[-1]}" 2>/dev/null || { cat "$work/$name.err" >&2; echo "bench: the local service stopped" >&2; exit 1; }
        sleep 0.1
    done
    [ -n "$base" ] || { echo "bench: the local service printed no address" >&2; exit 1; }

    token=$(curl -sf -H 'Content-Type: application/json' \
        -d '{"email":"demo@velmora.example","password":"velmora-demo"}' "$base/v1/auth/login" \
        | python3 -c 'import json, sys; print(json.load(sys.stdin)["access_token"])')
}

# download_info VERSION OUT: the download information of that version ("1" or "2"), as the
# service answers the signed-in hub, written to OUT; stops unless it names that version and
# announces a manifest.
download_info()
{
    if [ "$1" = 2 ]; then touch "$update_file"; else rm -f "$update_file"; fi
    curl -sf -H "Authorization: Bearer $token" "$base/v1/download/$product/linux" >"$2"
    python3 - "$2" "$1" <<'EOF'
import json, sys
info = json.load(open(sys.argv[1]))
if not info.get("version", "").startswith(sys.argv[2] + ".") or "url" not in info.get("manifest", {}):
    sys.exit("bench: unexpected download information: " + json.dumps(info)[:300])
EOF
}

# fetch_manifest INFO OUT: the manifest the information announces (fetched before any mark).
fetch_manifest()
{
    curl -sf "$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["manifest"]["url"])' "$1")" >"$2"
}

# entry_bytes MANIFEST PATH...: the sizes of these entries added up (paths as listed).
entry_bytes()
{
    python3 - "$@" <<'EOF'
import json, sys
entries = {e["path"]: e.get("size", 0) for e in json.load(open(sys.argv[1]))["entries"]}
print(sum(entries[p] for p in sys.argv[2:]))
EOF
}

# changed_bytes OLD NEW: the bytes of the entries NEW adds or changes against OLD.
changed_bytes()
{
    python3 - "$1" "$2" <<'EOF'
import json, sys
old = {e["path"]: e.get("sha256") for e in json.load(open(sys.argv[1]))["entries"]}
new = json.load(open(sys.argv[2]))["entries"]
print(sum(e.get("size", 0) for e in new if old.get(e["path"]) != e.get("sha256")))
EOF
}

# log_mark: where the access log ends now, in lines.
log_mark() { wc -l <"$access_log"; }

# log_bytes_since MARK: the BYTES of every answer logged after MARK, added up, once the log
# has stopped growing (a line follows its answer by a moment).
log_bytes_since()
{
    local mark="$1" lines previous=-1 _
    for _ in $(seq 100); do
        lines=$(wc -l <"$access_log")
        [ "$lines" = "$previous" ] && break
        previous=$lines
        sleep 0.05
    done
    tail -n +"$((mark + 1))" "$access_log" | awk '{ total += $5 } END { print total + 0 }'
}

# field NAME LINE...: the value after NAME in the driver's output line.
field()
{
    local name="$1"
    shift
    awk -v name="$name" '{ for (i = 1; i < NF; ++i) if ($i == name) { print $(i + 1); exit } }' <<<"$*"
}

now() { date +%s.%N; }

# stats VALUE...: "median lowest highest".
stats() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.12g %.12g %.12g", m, v[1], v[NR] }'; }

# mib BYTES: in MiB, two decimals.
mib() { awk -v b="$1" 'BEGIN { printf "%.2f", b / 1048576 }'; }

# at_most VALUE LIMIT: whether VALUE is LIMIT or less.
at_most() { awk -v v="$1" -v l="$2" 'BEGIN { exit !(v <= l) }'; }

# goal TEXT VALUE LIMIT: prints whether the goal is met; counts the misses in $missed.
missed=0
goal()
{
    if at_most "$2" "$3"; then
        echo "goal met:     $1"
    else
        echo "goal MISSED:  $1"
        missed=$((missed + 1))
    fi
}
