// Text as the terminal shows it: the printable form of the bytes, the cells
// each character takes, and the detail pane's word wrap over that form. No
// curses call is made here, so tests can drive it without a terminal.
#pragma once

#include <string>
#include <vector>

// TEXT as the terminal can show it: characters of the locale's set that are
// printable stay, and every other byte of 0x80 and up becomes curses'
// printable form of it (such as "M-d" or "~@"). ASCII bytes are unchanged.
std::string printable(const std::string& text);

// One character of the printable form: the bytes curses is given for it and
// the cells it takes (wcwidth). An escape is a run of ASCII characters, the
// second and later of them TIED to the one before, so that it is never cut;
// zero-width code points (combining marks, variation selectors) belong to
// the character before them. Only a zero-width code point with nothing
// before it comes alone, with a width of 0.
struct ShownChar {
    std::string text;
    int width;
    bool tied;
};

// The characters of printable(TEXT), in order: their texts joined give
// printable(TEXT). ASCII control characters count one cell each here.
std::vector<ShownChar> shownchars(const std::string& text);

// One row of the detail pane's description.
struct PaneRow {
    int row;           // the pane's row
    std::string text;  // what the row shows from column 0, trailing blanks dropped
};

// The description DESC laid out in a pane WIDTH columns wide and HEIGHT rows
// high, from row 11 down to the pane's last row. The words are placed by the
// cells of their printable form; each row's text fits in WIDTH cells.
std::vector<PaneRow> wrapdesc(const char* desc, int width, int height);
