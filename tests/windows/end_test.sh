#!/usr/bin/env bash
# The end of the Windows executable in Wine's cmd, keys written into the
# console's input by the typist at chosen moments: what the console held for
# the program when it decided to end is dropped with it, and what is typed
# after that moment (by Ctrl+Z Enter or Backspace) reaches cmd whole, or the
# next program of the same command line. The typist waits for the program's
# screen before each key it writes. (Under Wine neither a Ctrl+C key event
# written to the console's input nor GenerateConsoleCtrlEvent interrupts a
# line read, so Ctrl+C is tested from the terminal in console_test.sh.)
#
#   end_test.sh PATH/TO/segundos.exe PATH/TO/typist.exe
set -euo pipefail
exe=$(winepath -w "$1")
typist=$(realpath "$2")
work=$(mktemp -d)
dir=$(winepath -w "$work") # cmd's prompt shows it
sock="segundos-end-test-$$"
runs=0
session=
. "$(dirname "$0")/screen.sh"
trap 'on_tmux kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

has_line() { screen | grep -qxF -- "$1"; }

# Runs cmd in a console of its own (a tmux pane), the typist typing COMMAND
# at cmd's prompt, 3661 at the total prompt and then STEPs from the first key
# prompt on; waits until cmd has shown PROMPTS prompts, and ends cmd.
typed_run() {
    local command=$1 prompts=$2
    shift 2
    runs=$((runs + 1))
    session=run$runs
    {
        printf 'wine %q cmd' "$typist"
        printf ' %q' "see:1:$dir>" "type:$command{enter}" 'see:1:Digite o total de segundos' 'type:3661{enter}' \
            'see:1:Tecle BACKSPACE' "$@" "see:$prompts:$dir>" 'type:exit{enter}'
        printf '; echo $? >%q\n' "$work/status$runs"
    } >"$work/run$runs.sh"
    on_tmux new-session -d -s "$session" -c "$work" -x 120 -y 50 "bash '$work/run$runs.sh'; sleep 600"
    wait_for "the typist to end" test -s "$work/status$runs"
    [ "$(cat "$work/status$runs")" = 0 ] || fail "the typist or cmd ended with status $(cat "$work/status$runs")"
}

ran() { has_line "$1" || fail "cmd did not run the command typed after the end (echo $1) whole"; }
never_ran() {
    if has_line "$1"; then
        fail "cmd ran a line typed for the program (echo $1)"
    fi
}

one="\"$exe\""

echo "== Ctrl+Z Enter at a total prompt, then a command typed at once"
# 'taken': the program's line read has the end of input; 40 ms later, 20 ms a
# key, the user types on.
typed_run "$one" 3 type:x 'see:2:Digite o total de segundos' 'type:{ctrl-z}{enter}' taken wait:40 \
    'slow:20:echo LATE1{enter}'
ran LATE1
echo "ok"

echo "== Ctrl+Z Enter pasted with a line after it, then a command typed"
typed_run "$one" 3 type:x 'see:2:Digite o total de segundos' 'type:{ctrl-z}{enter}echo HELD1{enter}' wait:40 \
    'slow:20:echo LATE2{enter}'
never_ran HELD1
ran LATE2
echo "ok"

echo "== Backspace at the key prompt, then a command typed at once"
# 20 ms a key: a burst that the key read finds whole, Backspace and all, is a
# line typed ahead (Backspace edits it), not the key.
typed_run "$one" 3 'slow:20:{bs}echo LATE3{enter}'
ran LATE3
echo "ok"

echo "== a total and a line typed ahead, Backspace, and a command begun in the same burst"
typed_run "$one" 3 type:x 'see:2:Digite o total de segundos' 'type:7200{enter}echo HELD2{enter}{bs}echo' \
    "see:1:$dir>echo" 'type: LATE4{enter}'
has "7200 Segundos:" || fail "no answer to the total typed ahead"
never_ran HELD2
ran LATE4
echo "ok"

echo "== two programs on one line: the second gets what is typed after the first ends"
typed_run "$one & $one" 2 type:x 'see:2:Digite o total de segundos' 'type:{ctrl-z}{enter}' taken wait:40 \
    'slow:60:7200{enter}' 'see:1:7200 Segundos:' 'type:{bs}'
has_line "7200 Segundos:  equivale a:" || fail "the second program did not get 7200 whole"
echo "ok"
echo "end test passed"
