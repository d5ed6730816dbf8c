#include "screentext.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>

namespace {

// curses' printable notation of a byte of 0x80 and up: "~@" to "~_" for
// 0x80 to 0x9f and "M- " to "M-^?" above. (curses' own unctrl gives the raw
// byte once the screen runs in a locale without UTF-8.)
std::string escape(unsigned char byte)
{
    if (byte < 0xa0)
        return std::string{'~', static_cast<char>(byte - 0x80 + 0x40)};
    if (byte < 0xff)
        return std::string{'M', '-', static_cast<char>(byte - 0x80)};
    return "M-^?";
}

}  // namespace

std::vector<ShownChar> shownchars(const std::string& text)
{
    std::vector<ShownChar> out;
    out.reserve(text.size());
    mbstate_t state{};
    for (size_t i = 0; i < text.size();) {
        unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            out.push_back({std::string(1, text[i++]), 1, false});
            continue;
        }
        wchar_t wc;
        size_t n = mbrtowc(&wc, text.data() + i, text.size() - i, &state);
        if (n != static_cast<size_t>(-1) && n != static_cast<size_t>(-2) && n != 0 &&
            iswprint(static_cast<wint_t>(wc))) {
            int width = wcwidth(wc);
            if (width == 0 && !out.empty())
                out.back().text.append(text, i, n);  // curses puts it in the cell before
            else
                out.push_back({text.substr(i, n), width < 0 ? 1 : width, false});
            i += n;
            continue;
        }
        // Not a printable character of the terminal's set: the byte is
        // escaped, and decoding starts afresh after it.
        state = mbstate_t{};
        std::string shown = escape(byte);
        for (size_t k = 0; k < shown.size(); k++)
            out.push_back({std::string(1, shown[k]), 1, k > 0});
        i++;
    }
    return out;
}

std::string printable(const std::string& text)
{
    if (std::all_of(text.begin(), text.end(),
                    [](char ch) { return static_cast<unsigned char>(ch) < 0x80; }))
        return text;
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    for (const ShownChar& ch : shownchars(text))
        out += ch.text;
    return out;
}

// ---- Detail pane word wrap -------------------------------------------------

namespace {

// The description rows of a curses window without scrolling, cell by cell:
// the cursor moves and wraps as in the window, a wide character that does
// not fit in the row's last column goes to the next row and leaves a blank,
// and nothing is written past the bottom right corner.
struct PaneModel {
    int width;
    int first;
    int last;
    // Each cell's text; "" is the right half of a wide character.
    std::vector<std::vector<std::string>> cells;
    int y, x;
    bool corner = false;

    PaneModel(int w, int firstrow, int lastrow)
        : width(w), first(firstrow), last(lastrow),
          cells(lastrow - firstrow + 1, std::vector<std::string>(w, " ")), y(firstrow), x(0)
    {
    }

    std::vector<std::string>& row() { return cells[y - first]; }

    // Blanks whatever wide character covers cell AT, as curses does when a
    // cell of it is written over.
    void split(int at)
    {
        std::vector<std::string>& line = row();
        if (at < width && line[at].empty()) {
            int start = at;
            while (start > 0 && line[start].empty())
                start--;
            for (int k = start; k < width && (k == start || line[k].empty()); k++)
                line[k] = " ";
        }
    }

    void wrap()
    {
        if (y < last) {
            y++;
            x = 0;
        } else {
            x = width - 1;
            corner = true;
        }
    }

    void put(const ShownChar& ch)
    {
        // A character wider than the whole pane cannot be shown (curses
        // refuses it too).
        if (corner || ch.width > width)
            return;
        if (x + ch.width > width) {
            for (; x < width; x++) {
                split(x);
                row()[x] = " ";
            }
            wrap();
            if (corner)
                return;
        }
        int w = std::max(ch.width, 1);
        split(x);
        split(x + w);
        row()[x] = ch.text;
        for (int k = 1; k < w; k++)
            row()[x + k].clear();
        x += w;
        if (x == width)
            wrap();
    }

    void lineend()
    {
        if (corner)
            return;
        split(x);
        std::fill(row().begin() + x, row().end(), " ");
        if (y < last) {
            y++;
            x = 0;
        }
    }

    void move(int r)
    {
        y = r;
        x = 0;
        corner = false;
    }

    std::string text(int r) const
    {
        std::string out;
        for (const std::string& cell : cells[r - first])
            out += cell;
        out.erase(out.find_last_not_of(' ') + 1);
        return out;
    }
};

// A piece of a word as it is placed: its characters and its width in cells.
struct Piece {
    std::vector<ShownChar> chars;
    int width = 0;
};

// Cuts WORD into pieces of at most WIDTH cells, only between characters and
// never inside an escape. An escape or character that is wider than the pane
// on its own makes a piece of its own.
void cut(const std::vector<ShownChar>& word, int width, std::vector<Piece>& pieces)
{
    for (size_t at = 0; at < word.size();) {
        Piece piece;
        size_t end = at;
        while (end < word.size()) {
            size_t next = end + 1;
            int w = word[end].width;
            while (next < word.size() && word[next].tied)
                w += word[next++].width;
            if (end > at && piece.width + w > width)
                break;
            piece.chars.insert(piece.chars.end(), word.begin() + end, word.begin() + next);
            piece.width += w;
            end = next;
        }
        pieces.push_back(std::move(piece));
        at = end;
    }
}

// The words of a description: runs of bytes between blanks, in their
// printable form. A control character stays in its word but shows as one
// blank; a zero-width code point that starts a word is shown on a blank of
// its own, so that it cannot join the row before. A word wider than the
// pane is cut into pieces of the pane's width, each placed as a word.
std::vector<Piece> descwords(const char* desc, int width)
{
    std::vector<Piece> words;
    std::string word;
    for (const char* p = desc;; p++) {
        if (*p == ' ' || *p == '\0') {
            if (!word.empty()) {
                std::vector<ShownChar> chars = shownchars(word);
                if (chars.front().width == 0) {
                    chars.front().text.insert(0, " ");
                    chars.front().width = 1;
                }
                cut(chars, width, words);
            }
            word.clear();
            if (*p == '\0')
                break;
            continue;
        }
        unsigned char ch = static_cast<unsigned char>(*p);
        word += ch < 0x20 || ch == 0x7f ? ' ' : *p;
    }
    return words;
}

}  // namespace

std::vector<PaneRow> wrapdesc(const char* desc, int width, int height)
{
    const int first = 11;
    const int last = height - 1;
    std::vector<PaneRow> result;
    if (!desc || width <= 0 || last < first)
        return result;  // no row is left for the description

    PaneModel pane(width, first, last);
    const ShownChar blank{" ", 1, false};
    int c = 0;
    int r = first;
    for (const Piece& word : descwords(desc, width)) {
        c++;
        if (c + word.width >= width) {
            pane.lineend();
            if (r == last)
                break;
            r++;
            pane.move(r);
            c = word.width;
        } else {
            c += word.width;
        }
        for (const ShownChar& ch : word.chars)
            pane.put(ch);
        pane.put(blank);
    }
    pane.lineend();

    for (int row = first; row <= last; row++)
        result.push_back({row, pane.text(row)});
    while (!result.empty() && result.back().text.empty())
        result.pop_back();
    return result;
}
