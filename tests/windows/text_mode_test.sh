#!/usr/bin/env bash
# The Windows executable's standard streams in text mode, with no console:
# carriage returns in the input are dropped, Ctrl+Z ends the input, and every
# line end goes out as CR LF. Rejected and out-of-range totals are reported
# and the end of input ends the program with status 0, as on POSIX. A byte
# order mark before the first total is passed over; a text in UTF-16 is not
# read.
#
#   text_mode_test.sh PATH/TO/segundos.exe
set -euo pipefail
exe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '3661\r\nabc\r\n4294967296\r\n\r\n7\x1a99\r\n' >"$work/in"
status=0
timeout 120 wine "$exe" <"$work/in" >"$work/out" || status=$?

p='\r\nDigite o total de segundos\r\n'
key='\r\n\r\nTecle BACKSPACE para sair '
printf "${p}\r\n3661 Segundos:  equivale a:\r\n\t1\thoras\r\n\t1\tminutos\r\n\t1\tsegundos!${key}"\
"${p}\r\nValor rejeitado: digite um total inteiro de segundos.\r\n"\
"${p}\r\nValor fora do limite: use de -2147483648 a 2147483647.\r\n"\
"${p}\r\n7 Segundos:  equivale a:\r\n\t0\thoras\r\n\t0\tminutos\r\n\t7\tsegundos!${key}${p}" >"$work/expected"

if ! cmp -s "$work/out" "$work/expected"; then
    echo "FAIL: the output differs"
    diff <(od -c "$work/expected") <(od -c "$work/out") || true
    exit 1
fi
[ "$status" = 0 ] || { echo "FAIL: exit status $status"; exit 1; }
echo "text mode test passed"

# A file saved by Notepad as UTF-8 starts with a byte order mark, which is
# not part of the first total.
printf '\xef\xbb\xbf3661\r\n' >"$work/in"
status=0
timeout 120 wine "$exe" <"$work/in" >"$work/out" || status=$?
printf "${p}\r\n3661 Segundos:  equivale a:\r\n\t1\thoras\r\n\t1\tminutos\r\n\t1\tsegundos!${key}${p}" >"$work/expected"
if ! cmp -s "$work/out" "$work/expected"; then
    echo "FAIL: a byte order mark is taken for part of the first total"
    diff <(od -c "$work/expected") <(od -c "$work/out") || true
    exit 1
fi
[ "$status" = 0 ] || { echo "FAIL: exit status $status"; exit 1; }
echo "byte order mark test passed"

# A file saved by Notepad as "Unicode", or by PowerShell 5's >, is UTF-16:
# not read, with a message that names it, and status 1.
printf '\xff\xfe3\x006\x006\x001\x00\r\x00\n\x00' >"$work/in"
status=0
timeout 120 wine "$exe" <"$work/in" >"$work/out" 2>"$work/err" || status=$?
printf "${p}" >"$work/expected"
if ! cmp -s "$work/out" "$work/expected"; then
    echo "FAIL: a UTF-16 text is read"
    diff <(od -c "$work/expected") <(od -c "$work/out") || true
    exit 1
fi
grep -q 'entrada padrão: o texto está em UTF-16' "$work/err" || { echo "FAIL: no message names UTF-16: $(cat "$work/err")"; exit 1; }
[ "$status" = 1 ] || { echo "FAIL: exit status $status, expected 1"; exit 1; }
echo "UTF-16 test passed"
