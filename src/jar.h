// Jar assembly: downloads the server jar and the mod archives and merges the
// mods' entries into "craftbukkit.jar".
#pragma once

#include <vector>

struct BukkitInfo;
struct Mod;

// Returns only when the jar has been written; every failure ends the run.
void buildjar(const BukkitInfo* build, std::vector<Mod>& mods);
