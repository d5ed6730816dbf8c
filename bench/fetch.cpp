// Times one download into a file through the program's fetch, with the
// screen up and the progress window drawing, as the job downloads an
// archive. Run it on a terminal; the time goes to the file TIMES.
//
//     tansy_bench_fetch URL FILE TIMES
#include <chrono>
#include <cstdio>

#include "ui_curses.h"
#include "web.h"

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: %s URL FILE TIMES\n", argv[0]);
        return 2;
    }
    uiinit();
    auto start = std::chrono::steady_clock::now();
    int ok = fetchurl(argv[1], argv[2]);
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    uicleanup();

    FILE* out = fopen(argv[3], "w");
    if (!out)
        return 2;
    fprintf(out, "%d %.3f\n", ok, took.count());
    fclose(out);
    return ok ? 0 : 1;
}
