# Background processes for scripts that start servers: `background CMD...`
# starts one and remembers it, every one is stopped when the script exits
# (also on failure), and `wait_for FILE LOG` waits for the file that the
# latest one writes. Needs `work`, a scratch folder removed at exit.
pids=()
# SIGTERM, and SIGKILL for those still there after 5 s: a server stuck in a
# call must not outlive the script.
stop_background() {
    local pid i left
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for ((i = 0; i < 50; i++)); do
        left=
        for pid in "${pids[@]}"; do
            kill -0 "$pid" 2>/dev/null && left=1
        done
        [ -z "$left" ] && break
        sleep 0.1
    done
    for pid in "${pids[@]}"; do
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap stop_background EXIT
trap 'exit 130' INT TERM

background() {
    "$@" &
    pids+=($!)
}

# Fails with the log when the latest background process ends first or after
# 30 s.
wait_for() {
    local file=$1 log=$2 pid=${pids[-1]} i
    for ((i = 0; i < 300; i++)); do
        [ -s "$file" ] && return 0
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    cat "$log" >&2
    echo "$(basename "$0"): no $(basename "$file") from $(basename "$log" .log)" >&2
    exit 1
}
