// Times downloads into files through the program's fetch, with the screen up
// and the progress window drawing, as the job downloads its archives: one
// process, one client handle, one file after the other. Run it on a terminal;
// the figures go to the file TIMES.
//
//     tansy_bench_fetch TIMES URL FILE [URL FILE]...
//
// TIMES gets "FETCHED SECONDS": the number of downloads that succeeded and
// the time from the first transfer's start to the last one's end.
#include <chrono>
#include <cstdio>

#include "ui_curses.h"
#include "web.h"

int main(int argc, char** argv)
{
    if (argc < 4 || argc % 2 != 0) {
        fprintf(stderr, "usage: %s TIMES URL FILE [URL FILE]...\n", argv[0]);
        return 2;
    }
    int count = (argc - 2) / 2;
    uiinit();
    int fetched = 0;
    auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < count; k++)
        fetched += fetchurl(argv[2 + 2 * k], argv[3 + 2 * k]);
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    uicleanup();

    FILE* out = fopen(argv[1], "w");
    if (!out)
        return 2;
    fprintf(out, "%d %.3f\n", fetched, took.count());
    fclose(out);
    return fetched == count ? 0 : 1;
}
