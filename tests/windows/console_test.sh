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
. "$(dirname "$0")/screen.sh"
trap 'on_tmux kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

prompts() { screen | grep -c '^Digite o total de segundos$' || true; }
key_prompts() { screen | grep -c '^Tecle BACKSPACE para sair' || true; }

prompts_are() { [ "$(prompts)" -eq "$1" ]; }
key_prompts_over() { [ "$(key_prompts)" -gt "$1" ]; }
ended() { [ -s "$work/status" ]; }
key_prompts_are() { [ "$(key_prompts)" -eq "$1" ]; }
# A moment for what must not come (a key read that does not wait) to show.
settle() { sleep 2; }
keys() { on_tmux send-keys -t "$session" "$@"; }

# Presses a key and waits for the next result, `$1 Segundos`, then checks
# that its key read waits: one more key prompt, no more.
key_then_result() {
    local before
    before=$(key_prompts)
    keys x
    wait_for "the result of $1" sh -c "tmux -L '$sock' capture-pane -p -S - -t '$session' | grep -q '^$1 Segundos:'"
    settle
    key_prompts_are $((before + 1)) || fail "no key wait after $1"
}

# The program ended with Backspace, and the shell's next output (FIM) is on
# a line of its own.
ends_on_a_fresh_line() {
    ends_with_status_0
    screen | grep -qx FIM || fail "the shell's output is not on a fresh line"
}

# Starts a run of `wine EXE REDIRECTIONS` in a new tmux session.
launch() {
    rm -f "$work/status"
    # A session of its own for each run: killing the server and starting it
    # again at once races with its exit.
    runs=$((runs + 1))
    session=run$runs
    # FIM marks where the shell's next output starts.
    on_tmux new-session -d -s "$session" -x 100 -y 50 \
        "wine '$exe' $1; s=\$?; echo FIM; echo \$s > '$work/status'; sleep 600"
}

# Starts a run (with redirections $1) and waits until the console is Wine's.
start() {
    launch "${1:-}"
    local tty
    tty=$(on_tmux display -p -t "$session" '#{pane_tty}')
    wait_for "the console to leave canonical mode" sh -c "stty -F '$tty' -a | grep -q -- -icanon"
    wait_for "the first prompt" prompts_are 1
}

total() { # types a total and waits for its result and the key prompt
    local before
    before=$(key_prompts)
    on_tmux send-keys -t "$session" "$1" Enter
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
on_tmux send-keys -t "$session" a
wait_for "a new cycle after a letter" prompts_are 2
total 100
on_tmux send-keys -t "$session" Up
wait_for "the first cycle after an arrow" prompts_are 3
total 2
wait_for "the second cycle after an arrow, with no key wait" prompts_are 4
total 3
on_tmux send-keys -t "$session" A # Shift with a letter
wait_for "one new cycle after Shift+A" prompts_are 5
total 4
has "4 Segundos:  equivale a:" || fail "no result for 4"
on_tmux send-keys -t "$session" C-h
ends_on_a_fresh_line
prompts_are 5 || fail "$(prompts) prompts, expected 5"
echo "ok: letter, arrow, Shift+letter, Ctrl+H"

echo "== Backspace ends"
start
total 86400
has "86400 Segundos:  equivale a:" || fail "no result for 86400"
on_tmux send-keys -t "$session" BSpace
ends_on_a_fresh_line
echo "ok: Backspace, and the cursor on a fresh line"

echo "== lines typed ahead in a burst are the next totals, a key read after each"
start
keys 3661 Enter 86400 Enter 7200 Enter
wait_for "the result of 3661" key_prompts_over 0
settle
key_prompts_are 1 || fail "a line typed ahead was taken as the key"
key_then_result 86400
key_then_result 7200
if screen | grep -qE '^(6400|200) Segundos'; then
    fail "a line typed ahead lost its first character to the key"
fi
keys BSpace
ends_on_a_fresh_line
echo "ok: a burst"

echo "== a paste's line ends are never the key: CR LF, and LF"
start
keys -l $'42\r\n43\r\n'
wait_for "the result of 42" has "42 Segundos:"
settle
key_prompts_are 1 || fail "the line end of a CR LF paste was taken as the key"
key_then_result 43
keys x
wait_for "the next prompt" prompts_are 3
# The line read takes the first line at its CR; the rest end in LF.
keys -l $'44\r45\n46\n'
wait_for "the result of 44" has "44 Segundos:"
settle
key_prompts_are 3 || fail "an LF line end was taken as the key"
key_then_result 45
key_then_result 46
keys BSpace
ends_on_a_fresh_line
echo "ok: pasted lines"

echo "== output to a file: the total prompt is on the console, the file gets the dialogue"
start ">'$work/out'" # waits for the first total prompt, on the console
total 3661
keys x
wait_for "the second total prompt" prompts_are 2
total 86400
if screen | grep -qF 'sair 86400'; then
    fail "a total typed on the key prompt's line"
fi
keys BSpace
ends_on_a_fresh_line
p='\r\nDigite o total de segundos\r\n'
k='\r\n\r\nTecle BACKSPACE para sair '
printf "${p}\r\n3661 Segundos:  equivale a:\r\n\t1\thoras\r\n\t1\tminutos\r\n\t1\tsegundos!${k}"\
"${p}\r\n86400 Segundos:  equivale a:\r\n\t24\thoras\r\n\t0\tminutos\r\n\t0\tsegundos!${k}" >"$work/expected"
cmp -s "$work/out" "$work/expected" || fail "the file differs: $(od -c "$work/out" | head -20)"
echo "ok: the total prompt on the console"

echo "== Ctrl+C at a total prompt: the status of an interrupted console program"
start
keys C-c
wait_for "the program to end" ended
# STATUS_CONTROL_C_EXIT (0xC000013A), whose low byte a POSIX shell sees.
[ "$(cat "$work/status")" = 58 ] || fail "exit status $(cat "$work/status"), expected 58 (0xC000013A)"
echo "ok: Ctrl+C"

echo "== --help on the console: its accents, and only what Windows has"
launch --help
wait_for "the program to end" ended
has "qualquer outra tecla pede o próximo total." || fail "the usage text is not shown as written"
has "Mais informações: veja o manual.txt" || fail "the usage text does not name manual.txt"
for word in printf setsid cron 'man segundos'; do
    if screen | grep -qF "$word"; then
        fail "the usage text names $word"
    fi
done
echo "ok: --help"
echo "== a message on the console keeps its accents"
launch ">&-" # no standard output: the first write fails
wait_for "the program to end" ended
[ "$(cat "$work/status")" = 1 ] || fail "exit status $(cat "$work/status"), expected 1"
has "segundos: erro ao escrever na saída padrão:" || fail "the message is not shown as written"
echo "ok: the write error's message"
echo "console test passed"
