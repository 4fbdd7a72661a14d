#!/usr/bin/env bash
# The Windows executable in a real console: Wine takes its console from the
# terminal on its standard input, here a tmux pane. Types totals and keys the
# way a user does and reads the screen back.
#
#   console_test.sh PATH/TO/segundos.exe
set -euo pipefail
exe=$1
work=$(mktemp -d)
sock="segundos-test-$$"
runs=0
session=
t() { tmux -L "$sock" "$@"; }
trap 't kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*"
    echo "--- screen:"
    t capture-pane -p -S - -t "$session" 2>/dev/null || true
    exit 1
}

screen() { t capture-pane -p -S - -t "$session"; }
prompts() { screen | grep -c '^Digite o total de segundos$' || true; }
key_prompts() { screen | grep -c '^Tecle BACKSPACE para sair' || true; }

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
prompts_are() { [ "$(prompts)" -eq "$1" ]; }
key_prompts_over() { [ "$(key_prompts)" -gt "$1" ]; }
ended() { [ -s "$work/status" ]; }

# Starts a run of `wine EXE REDIRECTIONS` in a new tmux session.
launch() {
    rm -f "$work/status"
    # A session of its own for each run: killing the server and starting it
    # again at once races with its exit.
    runs=$((runs + 1))
    session=run$runs
    t new-session -d -s "$session" -x 100 -y 50 "wine '$exe' $1; echo \$? > '$work/status'; sleep 600"
}

# Starts a run and waits until the program reads the console in raw mode.
start() {
    launch ""
    local tty
    tty=$(t display -p -t "$session" '#{pane_tty}')
    wait_for "the console to leave canonical mode" sh -c "stty -F '$tty' -a | grep -q -- -icanon"
    wait_for "the first prompt" prompts_are 1
}

total() { # types a total and waits for its result and the key prompt
    local before
    before=$(key_prompts)
    t send-keys -t "$session" "$1" Enter
    wait_for "the result of $1" key_prompts_over "$before"
}

ends_with_status_0() {
    wait_for "the program to end" ended
    [ "$(cat "$work/status")" = 0 ] || fail "exit status $(cat "$work/status")"
}

echo "== a total, its result, and the keys that go on"
start
total 3661
screen | grep -qxF '3661 Segundos:  equivale a:' || fail "no result line"
# Tabs reach the screen as the columns they move to.
for line in '        1       horas' '        1       minutos' '        1       segundos!'; do
    screen | grep -qxF -- "$line" || fail "no line '$line'"
done
t send-keys -t "$session" a
wait_for "a new cycle after a letter" prompts_are 2
total 100
t send-keys -t "$session" Up
wait_for "the first cycle after an arrow" prompts_are 3
total 2
wait_for "the second cycle after an arrow, with no key wait" prompts_are 4
total 3
t send-keys -t "$session" A # Shift with a letter
wait_for "one new cycle after Shift+A" prompts_are 5
total 4
has "4 Segundos:  equivale a:" || fail "no result for 4"
t send-keys -t "$session" C-h
ends_with_status_0
prompts_are 5 || fail "$(prompts) prompts, expected 5"
echo "ok: letter, arrow, Shift+letter, Ctrl+H"

echo "== Backspace ends"
start
total 86400
has "86400 Segundos:  equivale a:" || fail "no result for 86400"
t send-keys -t "$session" BSpace
ends_with_status_0
echo "ok: Backspace"
echo "== a message on the console keeps its accents"
launch ">&-" # no standard output: the first write fails
wait_for "the program to end" ended
[ "$(cat "$work/status")" = 1 ] || fail "exit status $(cat "$work/status"), expected 1"
has "segundos: erro ao escrever na saída padrão:" || fail "the message is not shown as written"
echo "ok: the write error's message"
echo "console test passed"
