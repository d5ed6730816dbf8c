// Times the merge of the job: the mod archives named on the command line,
// in that order, into the craftbukkit.jar of the current directory, as the
// program merges them after its downloads. Prints the time and the peak
// memory of the process.
//
//     tansy_bench_merge MOD.zip...
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "jar.h"
#include "list.h"
#include "mod.h"

int main(int argc, char** argv)
{
    // The install list, read from a mod list as the program reads one.
    std::string yaml = "mods:\n";
    for (int i = 1; i < argc; i++)
        yaml += "  - {mod: m" + std::to_string(i) + ", name: '" + argv[i] + "', desc: d, url: [],"
                " filename: '" + argv[i] + "'}\n";
    std::vector<Mod> mods;
    yamlread(yaml.c_str(), [&](const YamlNode& doc) {
        for (const YamlNode* entry : yamlitems(yamlkey(doc, "mods")))
            mods.emplace_back(doc, *entry);
    });

    auto start = std::chrono::steady_clock::now();
    mergejar(mods);
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;

    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    printf("merge %.3f s, peak memory %ld KiB\n", took.count(), usage.ru_maxrss);
    return 0;
}
