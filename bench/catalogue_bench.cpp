// Reads a generated mod list of 5,000 entries through the real reading code,
// sorts the candidates and resolves a pick with a deep dependency tree, and
// prints the time and peak memory beside yaml-cpp parsing the same text.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <yaml-cpp/yaml.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "list.h"
#include "mod.h"

// NULLWORDS: every entry also has null words ("~", "null") and empty values,
// which the reader tells apart with a second parse.
static std::string makelist(int n, bool nullwords = false)
{
    std::string text = "author: bench\nmods:\n";
    for (int i = 0; i < n; i++) {
        std::string id = "mod" + std::to_string((i * 7919) % n);
        text += "  - mod: " + id + "\n    name: \"Mod " + id + "\"\n";
        if (nullwords)
            text += "    author: ~\n    filename: null\n    notes:\n    since: [~, null, 1]\n";
        text += "    desc: \"A mod that does a number of useful things for the server, "
                "described in a sentence or two of plain words.\"\n";
        text += "    url: [\"https://mirror.example/" + id + ".zip\", \"https://backup.example/" +
                id + ".zip\"]\n";
        // a binary tree of needs: mod k needs 2k+1 and 2k+2
        int k = (i * 7919) % n;
        std::string deps;
        for (int child : {2 * k + 1, 2 * k + 2})
            if (child < n)
                deps += (deps.empty() ? "" : ", ") + std::string("mod") + std::to_string(child);
        if (!deps.empty())
            text += "    depends: [" + deps + "]\n";
        text += "    protect: [\"com/example/" + id + "/\"]\n";
    }
    return text;
}

struct Figure {
    double seconds;
    long peakkb;
};

// Runs WORK in a child process so that each figure has its own peak memory.
static Figure measure(const std::function<void()>& work)
{
    int pipefd[2];
    if (pipe(pipefd) != 0)
        return {0, 0};
    pid_t pid = fork();
    if (pid == 0) {
        auto start = std::chrono::steady_clock::now();
        work();
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (write(pipefd[1], &seconds, sizeof seconds) != sizeof seconds)
            _exit(1);
        _exit(0);
    }
    double seconds = 0;
    if (read(pipefd[0], &seconds, sizeof seconds) != sizeof seconds)
        seconds = -1;
    int status;
    struct rusage usage;
    wait4(pid, &status, 0, &usage);
    close(pipefd[0]);
    close(pipefd[1]);
    return {seconds, usage.ru_maxrss};
}

// The operator's pick in the resolution below: the root of the tree.
int showmenu(std::list<Mod>&);

int main()
{
    const int n = 5000;
    std::string text = makelist(n);
    printf("mod list: %d entries, %zu bytes\n", n, text.size());

    Figure parse = measure([&] {
        std::vector<YAML::Node> docs = YAML::LoadAll(text);
        if (docs.empty())
            _exit(2);
    });
    Figure read = measure([&] {
        std::list<Mod> candidates;
        yamlread(text.c_str(), [&](const YamlNode& doc) {
            const YamlNode& mods = yamlkey(doc, "mods");
            for (size_t k = 0; k < yamlcount(mods); k++)
                candidates.emplace_back(doc, yamlitem(mods, k));
        });
    });
    Figure all = measure([&] {
        std::list<Mod> candidates;
        yamlread(text.c_str(), [&](const YamlNode& doc) {
            const YamlNode& mods = yamlkey(doc, "mods");
            for (size_t k = 0; k < yamlcount(mods); k++)
                candidates.emplace_back(doc, yamlitem(mods, k));
        });
        sortcandidates(candidates);
        std::vector<Mod> install;
        selectmods(&install, candidates);
        if (install.size() != static_cast<size_t>(n))
            _exit(3);
    });

    printf("%-34s %9s %10s %8s %8s\n", "", "seconds", "peak kB", "time x", "memory x");
    auto row = [&](const char* what, const Figure& f) {
        printf("%-34s %9.3f %10ld %8.2f %8.2f\n", what, f.seconds, f.peakkb,
               f.seconds / parse.seconds, static_cast<double>(f.peakkb) / parse.peakkb);
    };
    row("yaml-cpp LoadAll alone", parse);
    row("read into candidates", read);
    row("read, sort, resolve 5,000 needs", all);

    std::string nulls = makelist(n, true);
    printf("\nmod list with null words: %d entries, %zu bytes\n", n, nulls.size());
    Figure nullsparse = measure([&] {
        std::vector<YAML::Node> docs = YAML::LoadAll(nulls);
        if (docs.empty())
            _exit(2);
    });
    Figure nullsread = measure([&] {
        std::list<Mod> candidates;
        yamlread(nulls.c_str(), [&](const YamlNode& doc) {
            const YamlNode& mods = yamlkey(doc, "mods");
            for (size_t k = 0; k < yamlcount(mods); k++)
                candidates.emplace_back(doc, yamlitem(mods, k));
        });
        if (candidates.size() != static_cast<size_t>(n) || strcmp(candidates.front().author, "~"))
            _exit(4);
    });
    parse = nullsparse;
    row("yaml-cpp LoadAll alone", nullsparse);
    row("read into candidates", nullsread);
    return 0;
}
