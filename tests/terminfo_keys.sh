#!/usr/bin/env bash
# Writes terminfo_keys.inc, beside this script: the key capabilities of the
# terminals whose keys the decoder knows, as the terminfo database has them
# (Debian's ncurses-base and ncurses-term, read with infocmp), one C++
# initializer per key: {terminal, capability, bytes}.
#
#   tests/terminfo_keys.sh
set -euo pipefail
out="$(cd "$(dirname "$0")" && pwd)/terminfo_keys.inc"
terminals=(xterm vt220 rxvt rxvt-unicode st-256color linux screen tmux vte-256color konsole kitty alacritty)
{
    echo "// Made by terminfo_keys.sh from the terminfo database; do not edit."
    for t in "${terminals[@]}"; do
        # Key strings only: not the mouse report's prefix, not km (a flag).
        infocmp -1 -x "$t" | sed -n 's/^\t\(k[A-Za-z0-9]*\)=\(.*\),$/\1 \2/p' | grep -v '^kmous ' |
            LC_ALL=C awk -v term="$t" '
            BEGIN { for (i = 0; i < 256; i++) ord[sprintf("%c", i)] = i }
            function byte(c) { return sprintf("\\%03o", c) }
            {
                cap = $1
                s = substr($0, length(cap) + 2)
                r = ""
                for (i = 1; i <= length(s); i++) {
                    c = substr(s, i, 1)
                    if (c == "^") {
                        d = substr(s, ++i, 1)
                        r = r byte(d == "?" ? 127 : ord[d] % 32)
                    } else if (c == "\\") {
                        d = substr(s, ++i, 1)
                        if (d == "E" || d == "e") r = r byte(27)
                        else if (d == "s") r = r " "
                        else if (d == "n") r = r byte(10)
                        else if (d == "r") r = r byte(13)
                        else if (d == "t") r = r byte(9)
                        else if (d == "b") r = r byte(8)
                        else if (d ~ /[0-7]/) {
                            v = 0
                            for (j = 0; j < 3; j++) v = v * 8 + ord[substr(s, i + j, 1)] - 48
                            i += 2
                            r = r byte(v == 0 ? 128 : v)
                        } else if (d == "\\" || d == "\"") r = r "\\" d
                        else r = r d
                    } else if (c == "\"") r = r "\\\""
                    else r = r c
                }
                printf "{\"%s\", \"%s\", \"%s\"},\n", term, cap, r
            }'
    done
} >"$out"
echo "wrote $out"
