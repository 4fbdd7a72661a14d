// segundos: turns a total of seconds into hours, minutes and seconds.
#include <cstdio>
#include <iostream>
#include <unistd.h>

#include "dialogue.h"
#include "platform/getch.h"

int main()
{
    std::ios::sync_with_stdio(false);
    // A terminal sees every write at once; elsewhere output is buffered and
    // leaves before the program waits, when the buffer fills and at the end.
    if (isatty(STDOUT_FILENO) != 0) {
        std::cout.setf(std::ios::unitbuf);
    }
    dialogue(std::cin, std::cout, getch);
    std::cout.flush();
    if (std::cin.bad()) {
        std::cerr << "\nsegundos: erro ao ler a entrada padrão\n";
        return 1;
    }
    return 0;
}
