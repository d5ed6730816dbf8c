// The screen logic that needs no terminal: the menus' keys, the detail
// pane's word wrap and the progress window's figures.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "screentext.h"
#include "ui_curses.h"

// Rows compare and print for the expectations below.
bool operator==(const PaneRow& a, const PaneRow& b)
{
    // EXPECT_EQ on vectors of PaneRow needs this equality, and the printer below makes a failing
    // row show as row:"text".
    return a.row == b.row && a.text == b.text;
}

std::ostream& operator<<(std::ostream& out, const PaneRow& r)
{
    return out << r.row << ":\"" << r.text << "\"";
}

namespace {

// Sets LC_CTYPE for one test and puts the C locale back after it.
class CharacterSet : public ::testing::Test {
protected:
    // ASSERT_NE fails the test and names the locale when setlocale cannot set it, so a missing
    // locale is reported and not passed over.
    void use(const char* locale) { ASSERT_NE(setlocale(LC_CTYPE, locale), nullptr) << locale; }
    // TearDown runs after the whole test, not after each use, so every table case sets its own
    // locale, "C" included.
    void TearDown() override { setlocale(LC_CTYPE, "C"); }
};

// What a run of keys leaves: the state, the texts the status line got, and
// whether Enter ended the menu.
struct Outcome {
    // sel, top and number are the menu state as the run leaves it.
    int sel, top, number;
    std::vector<std::string> statuses;
    // Set when a step returns Finish; press then reads no more keys.
    bool finished;
};

using Step = MenuAction (*)(MenuState&, MenuKey, int, int, int);

// Keys are written as words: Down, Up, PgDn, PgUp, Home, End, Enter, x (any
// other key), a digit, or a word with a count such as Down*19.
Outcome press(Step step, const std::string& keys, int lines, int count)
{
    // Each run starts from a new state, so the cases do not depend on each other.
    MenuState s;
    Outcome out{0, 0, 0, {}, false};
    std::istringstream in(keys);
    std::string word;
    // Stopping at the first Finish ignores later keys, so the Enter that check appends is never
    // reached by a case such as "0 0 Enter".
    while (!out.finished && in >> word) {
        int times = 1;
        size_t star = word.find('*');
        // A count after '*' repeats the whole word: "Down*19" gives nineteen Down keys, and "12*2"
        // would type 1 2 1 2.
        if (star != std::string::npos) {
            times = std::stoi(word.substr(star + 1));
            word.erase(star);
        }
        std::vector<std::pair<MenuKey, int>> seq;
        if (word == "Down")
            seq = {{MenuKey::Down, 0}};
        else if (word == "Up")
            seq = {{MenuKey::Up, 0}};
        else if (word == "PgDn")
            seq = {{MenuKey::PageDown, 0}};
        else if (word == "PgUp")
            seq = {{MenuKey::PageUp, 0}};
        else if (word == "Home")
            seq = {{MenuKey::Home, 0}};
        else if (word == "End")
            seq = {{MenuKey::End, 0}};
        else if (word == "Enter")
            seq = {{MenuKey::Enter, 0}};
        else if (word == "x")
            seq = {{MenuKey::Other, 0}};
        else
            for (char ch : word)  // a number: one key per digit
                seq.push_back({MenuKey::Digit, ch - '0'});
        // Each pass sends the word's keys in order with the same lines and count, so s is the
        // menu's only memory between keys.
        for (int t = 0; t < times && !out.finished; t++)
            for (auto [key, digit] : seq) {
                MenuAction a = step(s, key, digit, lines, count);
                // ShowNumber stands for the status line showing s.number after the key, and
                // ClearNumber for it being blanked with " "; "1 Up" thus records "1" then " ".
                if (a == MenuAction::ShowNumber)
                    out.statuses.push_back(std::to_string(s.number));
                else if (a == MenuAction::ClearNumber)
                    out.statuses.push_back(" ");
                else if (a == MenuAction::Finish) {
                    out.finished = true;
                    // The break leaves only the word's keys; the outer for and the while both test
                    // finished, so the run ends here.
                    break;
                }
            }
    }
    out.sel = s.sel;
    out.top = s.top;
    out.number = s.number;
    return out;
}

// One row of a key table: a name, the keys, the screen's lines and the item count, then the sel,
// top, number and status texts expected after Enter.
struct MenuCase {
    const char* what;
    const char* keys;
    int lines, count;
    int sel, top, number;
    std::vector<std::string> statuses;
};

void check(Step step, const MenuCase& c)
{
    SCOPED_TRACE(c.what);
    SCOPED_TRACE(c.keys);
    // The appended Enter ends every case that has no Enter of its own, so finished must hold for
    // each.
    Outcome out = press(step, std::string(c.keys) + " Enter", c.lines, c.count);
    EXPECT_TRUE(out.finished);
    EXPECT_EQ(out.sel, c.sel);
    EXPECT_EQ(out.top, c.top);
    EXPECT_EQ(out.number, c.number);
    EXPECT_EQ(out.statuses, c.statuses);
}

// Build menu on 24 rows unless a case says otherwise: 20 item rows (3 to
// 22); the bar's row is sel - top + 3.
const MenuCase buildcases[] = {
    {"Enter first returns the first item", "", 24, 30, 0, 0, 0, {}},
    {"Down moves the bar until row LINES-3", "Down*18", 24, 30, 18, 0, 0, {}},
    {"then each Down scrolls with the bar on row 21", "Down*19", 24, 30, 19, 1, 0, {}},
    {"Down stops at the end of a long list", "Down*40", 24, 30, 29, 11, 0, {}},
    {"Up keeps the bar on row 5 while scrolled", "Down*25 Up*17", 24, 30, 8, 6, 0, {}},
    {"Up reaches row 3 at the start", "Down*25 Up*30", 24, 30, 0, 0, 0, {}},
    {"Page Down puts the bar on row LINES-3", "PgDn", 24, 30, 20, 2, 0, {}},
    {"Page Up puts the bar on row 4", "Down*25 PgUp", 24, 30, 5, 4, 0, {}},
    {"Page Up at the start", "Down*10 PgUp", 24, 30, 0, 0, 0, {}},
    {"End", "End", 24, 30, 29, 11, 0, {}},
    {"Home after scrolling", "End Home", 24, 30, 0, 0, 0, {}},
    {"other keys change nothing", "Down x x", 24, 30, 1, 0, 0, {}},
    {"short list: Down stops on the last item", "Down*15", 24, 10, 9, 0, 0, {}},
    {"short list: Page Down and End", "PgDn", 24, 10, 9, 0, 0, {}},
    {"short list: End then Page Up", "End PgUp", 24, 10, 0, 0, 0, {}},
    {"exactly LINES-4 items: Down to the last scrolls once", "Down*19", 24, 20, 19, 1, 0, {}},
    {"exactly LINES-4 items: Page Down", "PgDn", 24, 20, 19, 1, 0, {}},
    {"exactly LINES-4 items: End", "End", 24, 20, 19, 1, 0, {}},
    {"a number past the list selects the last item", "99", 24, 10, 9, 0, 99, {"9", "99"}},
    {"1, Page Down, 2 selects item 12", "1 PgDn 2", 24, 30, 11, 2, 12, {"1", "12"}},
    {"Up on the first item clears the number", "1 Up", 24, 30, 0, 0, 0, {"1", " "}},
    {"Down clears the number", "3 Down", 24, 30, 3, 0, 0, {"3", " "}},
    {"Up and Down without a number write nothing", "Down Up", 24, 30, 0, 0, 0, {}},
    {"Home keeps the number, the next digit extends it", "Down*25 3 Home 4", 24, 40, 33, 0, 34,
     {"3", "34"}},
    {"typing moves the selection without scrolling", "Down*25 3", 24, 40, 2, 7, 3, {"3"}},
    {"Down after a number below the shown rows", "35 Down", 24, 40, 19, 1, 0, {"3", "35", " "}},
    // Decisions for what the arithmetic leaves open.
    {"a 0 typed first is not taken", "0", 24, 30, 0, 0, 0, {}},
    {"zeros alone are not taken", "0 0 Enter", 24, 30, 0, 0, 0, {}},
    {"a 0 after a 0 is still not a number", "0 5", 24, 30, 4, 0, 5, {"5"}},
    {"a 0 after a digit is", "1 0", 24, 30, 9, 0, 10, {"1", "10"}},
    {"the largest number is kept", "2147483647 9", 24, 5, 4, 0, 2147483647,
     {"2", "21", "214", "2147", "21474", "214748", "2147483", "21474836", "214748364",
      "2147483647"}},
    {"a digit past the largest number is not taken", "2147483648", 24, 5, 4, 0, 214748364,
     {"2", "21", "214", "2147", "21474", "214748", "2147483", "21474836", "214748364"}},
    {"empty list: nothing moves", "Down End PgDn 5 Up PgUp", 24, 0, 0, 0, 0, {}},
    {"one item row: the selection is the row shown", "Down Down", 5, 10, 2, 2, 0, {}},
    {"one item row: Up", "Down*4 Up", 5, 10, 3, 3, 0, {}},
    {"one item row: End and Page Up", "End PgUp", 5, 10, 8, 8, 0, {}},
    {"one item row: a typed number is shown", "7", 5, 10, 6, 6, 7, {"7"}},
    {"no item row: the selection still moves", "Down PgDn", 4, 10, 2, 2, 0, {}},
};

// Each case runs through buildmenustep. With 30 items on 24 rows, Down*25 leaves sel 25 and top 7,
// the bar on row 25 - 7 + 3 = 21; Up*17 then brings sel to 8, and since the bar stays on row 5
// while scrolled, top becomes 8 + 3 - 5 = 6. Typed digits build a number: "1 PgDn 2" gives 12 and
// selects item 11, and a digit that would pass 2147483647 is dropped.
TEST(BuildMenu, KeyTable)
{
    for (const MenuCase& c : buildcases)
        check(buildmenustep, c);
}

TEST(BuildMenu, EnterNeverReturnsAnIndexOutsideTheList)
{
    // The runs reach both ends of the list, type zeros and a number beyond int, and leave the
    // screen sizes below to decide the rest.
    const char* runs[] = {"0", "0 0", "Down*5", "End", "PgDn PgDn", "99999999999", "Up*3",
                          "1 PgUp Up 0", "End PgDn Down"};
    for (int lines : {3, 4, 5, 6, 7, 24})
        for (int count : {1, 2, 3, 30})
            for (const char* keys : runs) {
                Outcome out = press(buildmenustep, std::string(keys) + " Enter", lines, count);
                EXPECT_GE(out.sel, 0) << keys << " lines " << lines << " count " << count;
                EXPECT_LT(out.sel, count) << keys << " lines " << lines << " count " << count;
                EXPECT_GE(out.top, 0);
                // Only from 5 lines on is there an item row to hold the bar; with fewer, only the
                // bounds above are checked.
                if (lines >= 5) {  // the selection is among the rows shown
                    EXPECT_GE(out.sel, out.top) << keys << " lines " << lines;
                }
            }
}

// Mod menu on 24 rows: item 0 is "Done", candidates 1 to count; items top
// to last are drawn, item top + 20 one row below the pane.
const MenuCase modcases[] = {
    {"Enter first chooses Done", "", 24, 30, 0, 0, 0, {}},
    {"empty list: Done stays selected", "Down PgDn End 5", 24, 0, 0, 0, 5, {"5"}},
    {"typing 0 selects Done", "Down*3 0", 24, 30, 0, 0, 0, {"0"}},
    {"a number above count selects the last candidate", "99", 24, 10, 10, 0, 99, {"9", "99"}},
    {"a number selects that very item", "1 PgDn 2", 24, 30, 12, 3, 12, {"1", "12"}},
    {"Down scrolls once the bar would reach row LINES-2", "Down*19", 24, 30, 19, 1, 0, {}},
    {"count = LINES-5: End scrolls by one line", "End", 24, 19, 19, 1, 0, {}},
    {"count = LINES-5: Down to the last candidate", "Down*25", 24, 19, 19, 1, 0, {}},
    {"End", "End", 24, 30, 30, 12, 0, {}},
    {"Page Down", "PgDn PgDn", 24, 30, 30, 12, 0, {}},
    {"Page Up puts the bar on row 4", "End PgUp", 24, 30, 10, 9, 0, {}},
    {"Up scrolls back while the bar is on rows 3 to 5", "Down*25 Up*17", 24, 30, 8, 6, 0, {}},
    {"Down after a number below the pane lands on row LINES-2", "35 Down", 24, 40, 20, 1, 0,
     {"3", "35", " "}},
    {"the number of item last selects it below the pane", "20", 24, 40, 20, 0, 20, {"2", "20"}},
    {"back to Done", "Down Up", 24, 30, 0, 0, 0, {}},
    {"a digit past the largest number is not taken", "2147483648", 24, 5, 5, 0, 214748364,
     {"2", "21", "214", "2147", "21474", "214748", "2147483", "21474836", "214748364"}},
    {"one item row: the selection is the row shown", "Down Down Up", 5, 10, 1, 1, 0, {}},
    {"one item row: End", "End", 5, 10, 10, 10, 0, {}},
};

// Item 0 is Done, so sel is an item number and not a candidate's index. After End on 30
// candidates, sel is 30 and top 12, the bar on row 30 - 12 + 3 = 21; Page Up then gives sel 10 and
// top 9, the bar on row 4.
TEST(ModMenu, KeyTable)
{
    for (const MenuCase& c : modcases)
        check(modmenustep, c);
}

// The checks read sel - 1 as the result, from -1 for Done up to count - 1 for the last candidate;
// count 0 leaves only Done.
TEST(ModMenu, ResultStaysBetweenDoneAndTheLastCandidate)
{
    const char* runs[] = {"0", "Down*50", "End Down", "PgDn PgDn", "99999999999", "Up*3",
                          "End PgUp Up 0 Down"};
    for (int lines : {3, 4, 5, 6, 13, 24})
        for (int count : {0, 1, 2, 40})
            for (const char* keys : runs) {
                Outcome out = press(modmenustep, std::string(keys) + " Enter", lines, count);
                EXPECT_GE(out.sel - 1, -1) << keys << " lines " << lines << " count " << count;
                EXPECT_LE(out.sel - 1, count - 1) << keys << " lines " << lines;
            }
}

// menufit moves only top. On 12 lines the lowest row the bar may take is LINES-3 = 9, so sel 21
// gets top 21 + 3 - 9 = 15; on 23 lines sel 20 gets top 3, bringing the item below the pane back
// into sight.
TEST(MenuKeys, AChangeOfSizeKeepsTheSelectionInSight)
{
    struct Case {
        const char* name;
        int sel, top, lines;
        int wanttop;
    } cases[] = {
        {"the bar on row LINES-3 of a larger screen stays", 21, 3, 24, 3},
        {"the bar on the last item row stays", 19, 0, 24, 0},
        {"a bar below the last item row goes to row LINES-3", 21, 0, 12, 15},
        {"a bar one row below the pane (the mod menu's last) comes up", 20, 0, 23, 3},
        {"a larger screen scrolls nothing back", 29, 23, 24, 23},
        {"two item rows: the bar on the second stays", 1, 0, 6, 0},
        {"two item rows: a bar below them comes to the first", 4, 0, 6, 4},
        {"one item row: the selection is the row shown", 7, 3, 5, 7},
    };
    for (const Case& c : cases) {
        MenuState s;
        s.sel = c.sel;
        s.top = c.top;
        // Any value would do; 4 only has to come back unchanged.
        s.number = 4;
        menufit(s, c.lines);
        EXPECT_EQ(s.top, c.wanttop) << c.name;
        EXPECT_EQ(s.sel, c.sel) << c.name;
        EXPECT_EQ(s.number, 4) << c.name;  // a resize is no key
    }
}

// The limit is the smaller of top plus the 20 item rows of 24 lines, 5 + 20 = 25, and count.
TEST(MenuKeys, TheLimitIsTheShownRows)
{
    MenuState s;
    s.top = 5;
    EXPECT_EQ(menulimit(s, 24, 100), 25);
    EXPECT_EQ(menulimit(s, 24, 12), 12);
}

// ---- Detail pane -----------------------------------------------------------

struct WrapCase {
    const char* what;
    const char* desc;
    // The pane's width in cells and height in rows, then the rows wrapdesc must return, each with
    // its row number.
    int width, height;
    std::vector<PaneRow> rows;
    const char* locale = "C";  // the terminal's character set
};

// The issue's two descriptions, as a 51-column pane shows them.
const char* const alps = "S\u00e9curit\u00e9 des r\u00e9gions alpha beta gamma delta epsilon zeta "
                         "eta theta iota kappa lambda";
// Thirty equal bytes that are no UTF-8, then four ASCII words.
const std::string rawbytes = std::string(30, '\xe9') + " alpha beta gamma delta";
// Builds expected rows of n copies of one escape, such as escaped(17, "M-i").
std::string escaped(int n, const char* escape)
{
    std::string out;
    for (int k = 0; k < n; k++)
        out += escape;
    return out;
}

// A pane of height 23 has rows 0 to 22, as on a 24-row screen.
const WrapCase wrapcases[] = {
    {"three words on row 11, four on later rows",
     "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk", 20, 23,
     {{11, "aaaa bbbb cccc"}, {12, "dddd eeee ffff gggg"}, {13, "hhhh iiii jjjj kkkk"}}},
    {"the row after a blank in the last column",
     "aaaa bbbb cccc dddd eeee ffff gggg hhhh", 20, 23,
     {{11, "aaaa bbbb cccc"}, {12, "dddd eeee ffff gggg"}, {13, "hhhh"}}},
    {"on row 11 a word ends on column W-3 at the latest", "abcdefgh ij", 10, 23,
     {{11, "abcdefgh"}, {12, "ij"}}},
    {"a first word of W-1 characters leaves row 11 empty", "abcdefghi ij", 10, 23,
     {{11, ""}, {12, "abcdefghi"}, {13, "ij"}}},
    {"a first word of W characters", "abcdefghij kl", 10, 23,
     {{11, ""}, {12, "abcdefghij"}, {13, "kl"}}},
    {"runs of blanks are one separator", "  aa    bb  ", 20, 23, {{11, "aa bb"}}},
    {"no words", "   ", 20, 23, {}},
    {"empty", "", 20, 23, {}},
    {"stops at the pane's last row", "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk", 20,
     13, {{11, "aaaa bbbb cccc"}, {12, "dddd eeee ffff gggg"}}},
    {"only row 11", "aaaa bbbb cccc dddd", 20, 12, {{11, "aaaa bbbb cccc"}}},
    {"no row for the description", "aaaa", 20, 11, {}},
    {"tabs do not split words", "aaaa\tbbbb cc", 10, 23, {{11, ""}, {12, "aaaa bbbb"}, {13, "cc"}}},
    {"a line end shows as a blank inside its word", "one\ntwo three\r\n", 20, 23,
     {{11, "one two three"}}},
    {"a word wider than the pane is cut at the pane's width", "abcdefghijklmnopqrstuvwxy z", 10,
     23, {{11, ""}, {12, "abcdefghij"}, {13, "klmnopqrst"}, {14, "uvwxy z"}}},
    {"a cut word at the last row", "abcdefghijklmnopqrstuvwxy z", 10, 14,
     {{11, ""}, {12, "abcdefghij"}, {13, "klmnopqrst"}}},
    // Words are placed by the cells of what the terminal shows.
    {"LANG=C: each escape counts its columns", alps, 51, 23,
     {{11, "SM-CM-)curitM-CM-) des rM-CM-)gions alpha beta"},
      {12, "gamma delta epsilon zeta eta theta iota kappa"},
      {13, "lambda"}}},
    {"UTF-8: a letter of two bytes takes one cell", alps, 51, 23,
     {{11, "S\u00e9curit\u00e9 des r\u00e9gions alpha beta gamma delta"},
      {12, "epsilon zeta eta theta iota kappa lambda"}},
     "C.UTF-8"},
    {"Latin-1: the byte 0xe9 is a letter", "S\xe9\x63urit\xe9 des r\xe9gions alpha beta gamma "
     "delta epsilon", 51, 23,
     {{11, "S\xe9\x63urit\xe9 des r\xe9gions alpha beta gamma delta"}, {12, "epsilon"}},
     "fr_FR.ISO-8859-1"},
    // 30 escapes of three columns: 17 fill row 12, and the rest of the word
    // and the next words follow on row 13.
    {"UTF-8: bytes that are no UTF-8 are cut only between escapes", rawbytes.c_str(), 51, 23,
     {{11, ""}, {12, escaped(17, "M-i")}, {13, escaped(13, "M-i") + " alpha beta"},
      {14, "gamma delta"}},
     "C.UTF-8"},
    {"LANG=C: a piece of a word ends before an escape that would not fit", "ab \xe9\xe9\xe9\xe9 cd",
     10, 23, {{11, "ab"}, {12, "M-iM-iM-i"}, {13, "M-i cd"}}},
    {"UTF-8: wide characters take two cells", "\u4e16\u754c\u4fdd\u62a4\u4e2d\u6587 ab", 10, 23,
     {{11, ""}, {12, "\u4e16\u754c\u4fdd\u62a4\u4e2d"}, {13, "\u6587 ab"}},
     "C.UTF-8"},
    {"UTF-8: a wide word is cut between characters", "abcdefghi\u00e9jklmnop\u4e16\u4e16qr", 10, 23,
     {{11, ""}, {12, "abcdefghi\u00e9"}, {13, "jklmnop\u4e16"}, {14, "\u4e16qr"}},
     "C.UTF-8"},
    {"UTF-8: escapes of two columns", "\x80\x80\x80\x80\x80\x80", 4, 23,
     {{11, ""}, {12, "~@~@"}, {13, "~@~@"}, {14, "~@~@"}},
     "C.UTF-8"},
    // Combining marks and variation selectors take no cell and stay with
    // the character before them; one that starts a word gets a blank.
    {"UTF-8: zero-width code points stay with their character",
     "cafe\u0301 a\u0301a\u0301a\u0301a\u0301a\u0301a\u0301a\u0301a\u0301a\u0301a\u0301a\u0301"
     "a\u0301 \u0301ok \u2764\ufe0f", 10, 23,
     {{11, "cafe\u0301"},
      {12, "a\u0301a\u0301a\u0301a\u0301a\u0301a\u0301a\u0301a\u0301a\u0301a\u0301"},
      {13, "a\u0301a\u0301  \u0301ok \u2764\ufe0f"}},
     "C.UTF-8"},
};

// Each case sets its locale before wrapdesc, because the cells a byte takes depend on LC_CTYPE.
// Row 11 takes words that end by column W-3, and later rows use all W columns: at width 20, "aaaa
// bbbb cccc" is 14 cells and adding " dddd" makes 19, past 18, so dddd starts row 12, which then
// holds 19 cells. A first word of W-1 cells therefore leaves row 11 empty.
TEST_F(CharacterSet, DetailPaneWordWrapTable)
{
    for (const WrapCase& c : wrapcases) {
        SCOPED_TRACE(std::string(c.locale) + ": " + c.what);
        use(c.locale);
        EXPECT_EQ(wrapdesc(c.desc, c.width, c.height), c.rows);
    }
}

// The words are plain ASCII of 1 to 23 letters, with a tab and line end after every seventh, so
// bytes equal cells and size() can stand for width. Widths 1 and 2 leave row 11 no room at all,
// and height 12 gives only row 11.
TEST(DetailPane, NoRowIsWiderThanThePaneAndRowsStayInThePane)
{
    std::string desc;
    for (int i = 0; i < 300; i++)
        desc += std::string(i % 23 + 1, 'a' + i % 26) + (i % 7 ? " " : "\t\n  ");
    for (int width : {1, 2, 3, 7, 20, 40})
        for (int height : {12, 13, 23, 60}) {
            // Rows start at 11, so each must be above the one before, starting from 10.
            int previous = 10;
            for (const PaneRow& r : wrapdesc(desc.c_str(), width, height)) {
                EXPECT_GT(r.row, previous);
                EXPECT_LE(r.row, height - 1);
                EXPECT_LE(static_cast<int>(r.text.size()), width);
                previous = r.row;
            }
        }
}

// The cells a text takes on the terminal.
int cellsof(const std::string& text)
{
    // Sums the widths shownchars gives, so wide characters and escapes count by the cells they
    // take and not by their bytes.
    int n = 0;
    for (const ShownChar& ch : shownchars(text))
        n += ch.width;
    return n;
}

std::string withoutblanks(std::string text)
{
    // Blanks move with the wrap, so they are dropped before texts are compared.
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

TEST_F(CharacterSet, DetailPaneShowsEveryWordInOrderWithinThePane)
{
    // Words of every kind: ASCII, escapes, letters of two bytes, wide
    // characters, combining marks, tabs and line ends.
    const char* kinds[] = {"a", "\xe9", "\xff", "\u00e9", "\u4e16", "e\u0301", "\t", "\x85"};
    // The index (i + k * (i % 5)) % 8 mixes kinds inside a word; when i % 5 is 0 the word repeats
    // the single kind kinds[i % 8].
    std::string desc;
    for (int i = 0; i < 300; i++) {
        for (int k = 0; k <= i % 23; k++)
            desc += kinds[(i + k * (i % 5)) % 8];
        desc += i % 7 ? " " : "\t\n  ";
    }
    for (const char* locale : {"C", "C.UTF-8"}) {
        use(locale);
        // Control characters show as blanks in their words.
        std::string all = withoutblanks(printable(desc));
        // Tabs and line ends show as blanks, which withoutblanks drops from the rows, so the
        // reference loses them too.
        for (char ch : {'\t', '\n'})
            all.erase(std::remove(all.begin(), all.end(), ch), all.end());
        for (int width : {4, 7, 20, 40})
            for (int height : {12, 13, 23, 60}) {
                SCOPED_TRACE(std::string(locale) + " width " + std::to_string(width) +
                             " height " + std::to_string(height));
                int previous = 10;
                std::string text;
                for (const PaneRow& r : wrapdesc(desc.c_str(), width, height)) {
                    EXPECT_GT(r.row, previous);
                    EXPECT_LE(r.row, height - 1);
                    EXPECT_LE(cellsof(r.text), width) << r.text;
                    previous = r.row;
                    text += withoutblanks(r.text);
                }
                // The rows hold the start of the text: nothing lost or doubled.
                if (height > 12) {
                    // Only taller panes must show something: at height 12 the single row 11 stays
                    // empty when the first word is too wide for it.
                    EXPECT_GT(text.size(), 0u);
                }
                // compare returns 0 only when all begins with the joined rows, which needs every
                // shown piece in its place; an empty text passes.
                EXPECT_EQ(all.compare(0, text.size(), text), 0) << text;
            }
    }
}

// ---- Progress window -------------------------------------------------------

struct ProgressCase {
    // Bytes received and in all, then the seconds elapsed.
    double now, total;
    long elapsed;
    const char* speed;
    const char* progress;
    int bar;  // number of '='
};

// A double, so 3 * GiB and 4 * GiB stay exact beyond the range of int.
const double GiB = 1024.0 * 1024 * 1024;

// Speed is now / 1024 / elapsed: 5120 bytes in 2 s give 2.50 kB/s. Sizes in kB are truncated, so
// 1023 bytes show as 0 kB, and so is the bar: 24.98% of 50 cells is 12.49, drawn as 12. An elapsed
// time of 0 gives speed 0.00, a total of 0 gives 0.00%, and 200% still draws no more than 50
// cells.
const ProgressCase progresscases[] = {
    {0, 1000, 0, "Speed: 0.00 kB/s", "Progress: 0/0 kB (0.00%)", 0},
    {19, 1000, 1, "Speed: 0.02 kB/s", "Progress: 0/0 kB (1.90%)", 0},
    {21, 1024, 1, "Speed: 0.02 kB/s", "Progress: 0/1 kB (2.05%)", 1},
    {5120, 10240, 2, "Speed: 2.50 kB/s", "Progress: 5/10 kB (50.00%)", 25},
    {10240, 10240, 4, "Speed: 2.50 kB/s", "Progress: 10/10 kB (100.00%)", 50},
    {1023, 4096, 1, "Speed: 1.00 kB/s", "Progress: 0/4 kB (24.98%)", 12},
    {1024, 4096, 1, "Speed: 1.00 kB/s", "Progress: 1/4 kB (25.00%)", 12},
    {2047, 2047, 1, "Speed: 2.00 kB/s", "Progress: 1/1 kB (100.00%)", 50},
    // The size not known yet, or never.
    {0, 0, 0, "Speed: 0.00 kB/s", "Progress: 0/0 kB (0.00%)", 0},
    {5000, 0, 1, "Speed: 4.88 kB/s", "Progress: 4/0 kB (0.00%)", 0},
    // The first second of a download.
    {4096, 8192, 0, "Speed: 0.00 kB/s", "Progress: 4/8 kB (50.00%)", 25},
    // 2 GiB and more.
    {3 * GiB, 4 * GiB, 3, "Speed: 1048576.00 kB/s", "Progress: 3145728/4194304 kB (75.00%)", 37},
    {2 * GiB, 2 * GiB, 1, "Speed: 2097152.00 kB/s", "Progress: 2097152/2097152 kB (100.00%)", 50},
    // Figures no client gives: still no "nan", "inf" or negative text.
    {NAN, 100, 1, "Speed: 0.00 kB/s", "Progress: 0/0 kB (0.00%)", 0},
    {-5, -1, -3, "Speed: 0.00 kB/s", "Progress: 0/0 kB (0.00%)", 0},
    {INFINITY, INFINITY, 1, "Speed: 0.00 kB/s", "Progress: 0/0 kB (0.00%)", 0},
    {2048, 1024, 1, "Speed: 2.00 kB/s", "Progress: 2/1 kB (200.00%)", 50},
};

TEST(ProgressWindow, Figures)
{
    for (const ProgressCase& c : progresscases) {
        SCOPED_TRACE(std::to_string(c.now) + " of " + std::to_string(c.total));
        ProgressTexts t = progresstexts(c.now, c.total, c.elapsed);
        EXPECT_EQ(t.speed, c.speed);
        EXPECT_EQ(t.progress, c.progress);
        // The bar is padded with blanks to 50 characters in every case.
        EXPECT_EQ(t.bar, std::string(c.bar, '=') + std::string(50 - c.bar, ' '));
    }
}

// ---- Text on the screen ----------------------------------------------------

struct ShownCase {
    const char* what;
    std::string text, utf8, c;  // the text, then as shown under C.UTF-8 and under C
};

// printable escapes what the locale cannot show. A lone 0xe9, a cut sequence and the C1 controls
// are escaped under both locales, valid UTF-8 letters, wide characters and emoji pass unchanged
// only under C.UTF-8, and ASCII, controls included, stays as it is in both.
TEST_F(CharacterSet, TextThatTheTerminalCannotShowIsEscaped)
{
    const ShownCase cases[] = {
        {"ASCII, control characters included", "Mod 100% \t\n~", "Mod 100% \t\n~", "Mod 100% \t\n~"},
        {"Latin letters", "Autor \u00dcn\u00efcode", "Autor \u00dcn\u00efcode", "Autor M-C~\\nM-CM-/code"},
        {"wide characters and emoji", "\u4e16\u754c \U0001F680", "\u4e16\u754c \U0001F680",
         "M-dM-8~VM-g~U~L M-p~_~Z~@"},
        {"a lone byte of Latin-1", "caf\xe9!", "cafM-i!", "cafM-i!"},
        {"a sequence cut short", "\xe4\xb8 x", "M-dM-8 x", "M-dM-8 x"},
        {"a continuation byte alone", "\x80\xbf\xff", "~@M-?M-^?", "~@M-?M-^?"},
        {"a C1 control character", "a\u0085b\u009bc", "aM-B~EbM-B~[c", "aM-B~EbM-B~[c"},
        {"an overlong form of '/'", "\xc0\xaf", "M-@M-/", "M-@M-/"},
    };
    for (const char* locale : {"C.UTF-8", "C"}) {
        use(locale);
        for (const ShownCase& c : cases) {
            SCOPED_TRACE(std::string(locale) + ": " + c.what);
            // The expected column follows the locale just set.
            EXPECT_EQ(printable(c.text), std::string(locale) == "C" ? c.c : c.utf8);
        }
    }
}

// ---- Pace of the progress window ---------------------------------------------

TEST(ProgressWindow, RedrawsAtMostEveryTenthOfASecondAndKeepsTheLastFigures)
{
    // pace keeps the time of the last draw, whether figures wait to be shown, and whether a window
    // was drawn at all; each step feeds it a clock reading in ms.
    ProgressPace pace;
    pace.lastms = 5000;  // the download starts
    struct Step {
        long long ms;
        bool drawn, pending;
    };
    // progressdue draws only once 100 ms have passed since the last draw: 5100 is 100 after 5000
    // and 5400 is 300 after 5100, while 5101 is 1 after 5100 and 5499 is 99 after 5400, so both
    // are held.
    const Step steps[] = {
        {5000, false, true},   // figures are held back...
        {5099, false, true},
        {5100, true, false},   // ...until a tenth of a second has passed
        {5101, false, true},
        {5150, false, true},
        {5400, true, false},
        {5499, false, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.ms);
        EXPECT_EQ(progressdue(pace, s.ms), s.drawn);
        EXPECT_EQ(pace.pending, s.pending);  // what the closing window still has to show
        EXPECT_EQ(pace.shown, s.ms >= 5100);  // a window closed before this was never seen
    }
}

}  // namespace
