// Times the merge of the job: the mod archives named on the command line,
// in that order, into the craftbukkit.jar of the current directory, as the
// program merges them after its downloads. Prints the time and the peak
// memory of the process.
//
//     tansy_bench_merge [--protect FILE] MOD.zip...
//
// FILE holds lines "N PREFIX": PREFIX (the rest of the line, which may be
// empty) joins the protect list of the Nth mod of the command line.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "jar.h"
#include "list.h"
#include "mod.h"

int main(int argc, char** argv)
{
    const char* protect = nullptr;
    int first = 1;
    if (argc > 2 && strcmp(argv[1], "--protect") == 0) {
        protect = argv[2];
        first = 3;
    }

    // The install list, read from a mod list as the program reads one.
    std::string yaml = "mods:\n";
    for (int i = first; i < argc; i++)
        yaml += "  - {mod: m" + std::to_string(i) + ", name: '" + argv[i] + "', desc: d, url: [],"
                " filename: '" + argv[i] + "'}\n";
    std::vector<Mod> mods;
    yamlread(yaml.c_str(), [&](const YamlNode& doc) {
        for (const YamlNode* entry : yamlitems(yamlkey(doc, "mods")))
            mods.emplace_back(doc, *entry);
    });

    if (protect) {
        FILE* in = fopen(protect, "r");
        if (!in) {
            fprintf(stderr, "tansy_bench_merge: cannot read %s\n", protect);
            return 2;
        }
        char* line = nullptr;
        size_t size = 0;
        ssize_t length;
        for (int number = 1; (length = getline(&line, &size, in)) >= 0; number++) {
            if (length > 0 && line[length - 1] == '\n')
                line[length - 1] = '\0';
            char* end = nullptr;
            long n = strtol(line, &end, 10);
            if (end == line || *end != ' ' || n < 1 || n > static_cast<long>(mods.size())) {
                fprintf(stderr, "tansy_bench_merge: %s:%d: not \"N PREFIX\" with N from 1 to %zu\n",
                        protect, number, mods.size());
                return 2;
            }
            mods[n - 1].protect.push_back(strdup(end + 1));
        }
        free(line);
        fclose(in);
    }

    auto start = std::chrono::steady_clock::now();
    mergejar(mods, "craftbukkit.jar");
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;

    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    printf("merge %.3f s, peak memory %ld KiB\n", took.count(), usage.ru_maxrss);
    return 0;
}
