// segundos: turns a total of seconds into hours, minutes and seconds.
#include <cstdio>
#include <istream>
#include <ostream>

#include "dialogue.h"
#include "fdbuf.h"
#include "platform/getch.h"

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#else
#include <unistd.h>
#endif

int main()
{
    static fd_buf in_buf(0);
    static fd_buf out_buf(1);
    std::istream in(&in_buf);
    std::ostream out(&out_buf);
    // Output waiting in the buffer leaves before the program waits for input.
    in.tie(&out);
    // A terminal sees every write at once; elsewhere output is buffered and
    // leaves before the program waits, when the buffer fills and at the end.
    if (isatty(1) != 0) {
        out.setf(std::ios::unitbuf);
    }
    dialogue(in, out, [&out] { return getch(out); });
    out.flush();
    if (in_buf.read_failed()) {
        static const char error[] = "\nsegundos: erro ao ler a entrada padrão\n";
        std::fwrite(error, 1, sizeof error - 1, stderr);
        return 1;
    }
    return 0;
}
