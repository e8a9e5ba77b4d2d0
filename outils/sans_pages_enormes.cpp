// sans_pages_enormes COMMAND [ARGUMENT...]: runs COMMAND with the kernel's
// transparent huge pages off for it and for what it starts (Linux keeps the
// setting across exec). The programs spend nearly all their time faulting
// fresh memory in, which huge pages make several times cheaper, as far as
// the machine's state allows: the page's benchmark times them both ways.
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: sans_pages_enormes COMMAND [ARGUMENT...]\n", stderr);
        return 2;
    }
    if (prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) != 0) {
        std::fprintf(stderr, "sans_pages_enormes: prctl: %s\n", std::strerror(errno));
        return 125;
    }
    execvp(argv[1], argv + 1);
    std::fprintf(stderr, "sans_pages_enormes: %s: %s\n", argv[1], std::strerror(errno));
    return 127;
}
