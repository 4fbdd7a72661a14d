# What the Wine tests share: the tmux server of one test, the screen of its
# session, a failure that shows that screen, and the wait for what it shows.
# Sourced after `sock` (the server's name) and `session` are set.

on_tmux() { tmux -L "$sock" "$@"; }
screen() { on_tmux capture-pane -p -S - -t "$session"; }

fail() {
    echo "FAIL: $*"
    echo "--- screen:"
    screen 2>/dev/null || true
    exit 1
}

# Waits (Wine is slow to start and to answer) until the screen passes a test.
wait_for() {
    local what=$1
    shift
    for _ in $(seq 600); do
        if "$@"; then return 0; fi
        sleep 0.1
    done
    fail "timed out waiting for $what"
}
has() { screen | grep -qF -- "$1"; }
