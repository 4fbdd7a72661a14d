#!/usr/bin/env bash
# Nothing typed for the Windows executable reaches the command interpreter
# that started it: Wine's cmd in a tmux pane runs the program, and lines
# pasted or typed ahead for it, one of them a command, are left unanswered
# when it ends. Each case then has cmd echo a mark of its own, and checks that
# the command typed for the program never ran.
#
#   shell_test.sh PATH/TO/segundos.exe
set -euo pipefail
exe=$(winepath -w "$1")
sock="segundos-shell-test-$$"
session=shell
. "$(dirname "$0")/screen.sh"
trap 'on_tmux kill-server 2>/dev/null || true' EXIT

has_line() { screen | grep -qxF -- "$1"; }
# cmd's prompts: a drive, a path and '>', with what was typed after it.
prompts() { screen | grep -c '^[A-Z]:\\.*>' || true; }
prompts_over() { [ "$(prompts)" -gt "$1" ]; }
total_prompts_are() { [ "$(screen | grep -c '^Digite o total de segundos$' || true)" -eq "$1" ]; }
keys() { on_tmux send-keys -t "$session" "$@"; }

# After the program has ended and cmd has taken whatever it was left, cmd
# echoes `$1`, which must show; `$2`, typed for the program, must not have run.
ran_nothing() {
    local before
    before=$(prompts)
    wait_for "cmd's prompt after the program" prompts_over "$((before - 1))"
    sleep 2 # what cmd was left, it runs now
    keys "echo $1" Enter
    wait_for "cmd's echo of $1" has_line "$1"
    if has_line "$2"; then
        fail "cmd ran a line typed for the program ($2)"
    fi
}

on_tmux new-session -d -s "$session" -x 120 -y 50 "wine cmd; sleep 600"
wait_for "cmd's prompt" prompts_over 0

echo "== lines pasted at the total prompt, then Backspace at the first key prompt"
keys "\"$exe\"" Enter
wait_for "the total prompt" total_prompts_are 1
keys -l $'3661\r86400\recho MARCA1\r'
wait_for "the result of 3661" has "3661 Segundos:"
sleep 2
keys BSpace
ran_nothing FIM1 MARCA1
echo "ok: a paste"

echo "== lines typed before the program started, then Backspace"
keys "\"$exe\"" Enter 7200 Enter "echo MARCA2" Enter
wait_for "the result of 7200" has "7200 Segundos:"
sleep 2
keys BSpace
ran_nothing FIM2 MARCA2
echo "ok: lines typed ahead of the start"

echo "shell test passed"
