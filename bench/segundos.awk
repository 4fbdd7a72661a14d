# What a user would write instead: the same bytes as segundos for decimal
# totals, one or more per line.
BEGIN {
    ORS = ""
    print "\nDigite o total de segundos\n"
}
{
    for (i = 1; i <= NF; i++) {
        tt = $i + 0
        h = int(tt / 3600); r = tt % 3600
        m = int(r / 60); s = r % 60
        printf "\n%d Segundos:  equivale a:\n\t%d\thoras\n\t%d\tminutos\n\t%d\tsegundos!", tt, h, m, s
        print "\n\nTecle BACKSPACE para sair \nDigite o total de segundos\n"
    }
}
