#include "mod.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "list.h"
#include "tansy.h"
#include "ui_curses.h"

// ---- Records ---------------------------------------------------------------

Mod::Mod(const Mod& other)
    : mod(strdup(other.mod)), name(strdup(other.name)), author(strdup(other.author)),
      desc(strdup(other.desc)), filename(strdup(other.filename))
{
    vecdup(url, other.url);
    vecdup(depends, other.depends);
    vecdup(protect, other.protect);
}

Mod::~Mod()
{
    free(mod);
    free(name);
    free(author);
    free(desc);
    free(filename);
    for (auto* list : {&url, &depends, &protect})
        for (char* s : *list)
            free(s);
}

// ---- Reading a mod entry ---------------------------------------------------

// ---- Candidate order and dependencies --------------------------------------
