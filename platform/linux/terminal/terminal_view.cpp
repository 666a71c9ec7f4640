// The live terminal view, through ncurses and the terminal's terminfo entry.
#include "platform/linux/terminal/terminal_view.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

#include <langinfo.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <utility>

#include "platform/linux/reports/screen_view.h"
#include "platform/linux/disc_run/signals.h"

namespace {

// Appends a terminfo string without its padding marks ($<...>) to the
// first length bytes of text (room bytes in all); returns the new length.
size_t AddCapability(char* text, size_t room, size_t length, const char* capability) {
    const char* s = tigetstr(capability);
    if (!s || s == (const char*)-1) return length;
    for (; *s && length < room; ++s) {
        if (s[0] == '$' && s[1] == '<') {
            const char* end = strchr(s, '>');
            if (end) {
                s = end;
                continue;
            }
        }
        text[length++] = *s;
    }
    return length;
}

// --- the view ------------------------------------------------------------------

SCREEN* Screen = nullptr;
std::function<std::string(int width)> RunnerWords;   // the runner's own line, if any
bool Utf8 = false;
bool Colour = false;            // the terminal has colours, and NO_COLOR does not ask for none
bool InPlace = false;           // no alternate screen: the view stays as the last state
bool KeysFromTerminal = false;
uint8_t Shown[4000];            // what the terminal shows
bool ShownValid = false;
uint8_t ShownPalette[16];
bool PaletteKnown = false;
std::map<std::pair<int, int>, int> Pairs;   // (foreground, background) -> pair
int NextPair = 1;
struct timespec LastFrame = {0, 0};
int NoteLength = 0;             // a small terminal's note, on its last line
std::string ShownWords;         // the runner's words on their line
std::string ShownTitle;         // ... or in the terminal's title
bool TitleUsed = false;
// What a signal that ends the runner writes to put the terminal back, and
// the modes it sets again (signals.h); the title's end is added once the
// title is used.
struct termios HeldModes;
char HeldRestore[512];
size_t HeldLength = 0;
const long kFrameNanoseconds = 40 * 1000 * 1000;   // 25 frames a second

// The 16 colours of a terminal without more, as a VGA shows them.
const uint32_t kAnsi16[16] = {
    0x000000, 0xAA0000, 0x00AA00, 0xAA5500, 0x0000AA, 0xAA00AA, 0x00AAAA, 0xAAAAAA,
    0x555555, 0xFF5555, 0x55FF55, 0xFFFF55, 0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF,
};

long Distance(uint32_t a, uint32_t b) {
    const long dr = (long)((a >> 16) & 0xFF) - (long)((b >> 16) & 0xFF);
    const long dg = (long)((a >> 8) & 0xFF) - (long)((b >> 8) & 0xFF);
    const long db = (long)(a & 0xFF) - (long)(b & 0xFF);
    return dr * dr * 3 + dg * dg * 4 + db * db * 2;
}

uint32_t Xterm256(int index) {
    if (index >= 232) {
        const uint32_t v = (uint32_t)(8 + (index - 232) * 10);
        return (v << 16) | (v << 8) | v;
    }
    const int i = index - 16;
    static const uint32_t level[6] = {0, 95, 135, 175, 215, 255};
    return (level[i / 36] << 16) | (level[(i / 6) % 6] << 8) | level[i % 6];
}

// The terminal's colour number nearest to a 24-bit colour.
int TerminalColour(uint32_t rgb) {
    if (COLORS >= 0x1000000) return (int)rgb;   // direct colour
    int best = 0;
    long bestDistance = -1;
    if (COLORS >= 256) {
        for (int i = 16; i < 256; ++i) {
            const long d = Distance(rgb, Xterm256(i));
            if (bestDistance < 0 || d < bestDistance) best = i, bestDistance = d;
        }
        return best;
    }
    const int count = COLORS >= 16 ? 16 : 8;
    for (int i = 0; i < count; ++i) {
        const long d = Distance(rgb, kAnsi16[i]);
        if (bestDistance < 0 || d < bestDistance) best = i, bestDistance = d;
    }
    return best;
}

const uint8_t* PaletteOf(const EmuPc& pc) {
    return pc.paletteSet ? pc.palette : kDefaultEgaPalette;
}

// The colours of an attribute's cell as terminal colour numbers.
std::pair<int, int> CellColours(uint8_t attr, const uint8_t* palette) {
    return std::make_pair(TerminalColour(EgaColour(palette[attr & 0x0F])),
                          TerminalColour(EgaColour(palette[(attr >> 4) & 0x07])));
}

int PairOf(uint8_t attr, const uint8_t* palette) {
    if (!Colour) return 0;
    const std::pair<int, int> colours = CellColours(attr, palette);
    auto it = Pairs.find(colours);
    if (it != Pairs.end()) return it->second;
    if (NextPair >= COLOR_PAIRS) return 0;
    const int pair = NextPair++;
    init_extended_pair(pair, colours.first, colours.second);
    Pairs[colours] = pair;
    return pair;
}

bool Due(bool force) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    const long elapsed = (now.tv_sec - LastFrame.tv_sec) * 1000000000L + (now.tv_nsec - LastFrame.tv_nsec);
    if (!force && elapsed < kFrameNanoseconds) return false;
    LastFrame = now;
    return true;
}

// The runner's words at (row, column) of the terminal, at most width
// characters, written again only when they change, the rest of the line cleared.
void ShowWords(int row, int column, int width) {
    if (width <= 0) return;
    const std::string words = RunnerWords(width);
    if (ShownValid && words == ShownWords) return;
    ShownWords = words;
    attrset(A_NORMAL);
    move(row, column);
    clrtoeol();
    if (!words.empty()) addnstr(words.c_str(), width);
}

int PutCharOut(int c) { return putchar(c); }

void PutCapability(const char* s) {
    if (s && s != (const char*)-1) tputs(s, 1, PutCharOut);
}

// The runner's words as the terminal's title, on a terminal that has one
// (terminfo's hs, tsl and fsl); a signal that ends the runner takes the
// title back (dsl) from the first use on.
void ShowTitle(const std::string& words) {
    if (words == ShownTitle || !tigetflag("hs")) return;
    const char* tsl = tigetstr("tsl");
    const char* fsl = tigetstr("fsl");
    if (!tsl || tsl == (const char*)-1 || !fsl || fsl == (const char*)-1) return;
    ShownTitle = words;
    PutCapability(tiparm(tsl, 0));
    fputs(("Kormilan: " + words).c_str(), stdout);
    PutCapability(fsl);
    fflush(stdout);
    if (!TitleUsed) {
        TitleUsed = true;
        HeldLength = AddCapability(HeldRestore, sizeof HeldRestore, HeldLength, "dsl");
        HoldTerminalRestore(HeldModes, HeldRestore, HeldLength);
    }
}

// The title as the terminal's dsl leaves it.
void TakeTitleBack() {
    PutCapability(tigetstr("dsl"));
    fflush(stdout);
    ShownTitle.clear();
}

void Paint(const EmuPc& pc) {
    const uint8_t* palette = PaletteOf(pc);
    if (!PaletteKnown || memcmp(palette, ShownPalette, 16) != 0) {
        // New colours: every cell is painted again in its new pair.
        memcpy(ShownPalette, palette, 16);
        PaletteKnown = true;
        Pairs.clear();
        NextPair = 1;
        ShownValid = false;
    }
    const bool small = LINES < 25 || COLS < 80;
    const int rows = small ? (LINES > 1 ? LINES - 1 : 0) : 25;
    const int viewColumns = COLS < 80 ? COLS : 80;
    for (int r = 0; r < rows && r < 25; ++r) {
        for (int c = 0; c < viewColumns; ++c) {
            const uint8_t* cell = pc.vram + (r * 80 + c) * 2;
            uint8_t* shown = Shown + (r * 80 + c) * 2;
            if (ShownValid && cell[0] == shown[0] && (cell[1] & 0x7F) == (shown[1] & 0x7F)) continue;
            shown[0] = cell[0];
            shown[1] = cell[1];
            int pair = PairOf(cell[1], palette);
            wchar_t text[2] = {Utf8 ? (wchar_t)Cp437Unicode(cell[0]) : (wchar_t)Cp437Ascii(cell[0]), 0};
            cchar_t cc;
            setcchar(&cc, text, A_NORMAL, 0, &pair);
            mvadd_wch(r, c, &cc);
        }
    }
    if (small && !ShownValid && LINES >= 1) {
        // The longest of these notes that fits the terminal's width.
        const char* const forms[] = {" The screen is 80 x 25; this terminal is %d x %d: its top left is shown ",
                                     " Screen 80 x 25, terminal %d x %d: top left shown ", " 80x25 in %dx%d ",
                                     " %dx%d "};
        char note[160] = "";
        for (const char* form : forms) {
            snprintf(note, sizeof note, form, COLS, LINES);
            if ((int)strlen(note) <= COLS) break;
        }
        attrset(A_REVERSE);
        mvaddnstr(LINES - 1, 0, note, COLS);
        attrset(A_NORMAL);
        NoteLength = (int)strlen(note) < COLS ? (int)strlen(note) : COLS;
    }
    // The runner's words: on the line below the screen where the terminal
    // has one, after the note of a small terminal, else in its title.
    if (RunnerWords) {
        if (!small && LINES >= 26) ShowWords(25, 1, COLS - 2);
        else if (small && LINES >= 1) ShowWords(LINES - 1, NoteLength + 1, COLS - NoteLength - 2);
    }
    ShownValid = true;
    refresh();
    if (RunnerWords && !small && LINES == 25) ShowTitle(RunnerWords(120));
    else if (!ShownTitle.empty()) TakeTitleBack();   // the terminal has grown or shrunk: the words are elsewhere
}

void PushKeyOf(EmuPc& pc, int kind, wint_t key) {
    if (kind == OK) {
        switch (key) {
        case 27: pc.PushKey(0x011B); return;
        case '\r': case '\n': pc.PushKey(0x1C0D); return;
        case 8: case 127: pc.PushKey(0x0E08); return;
        case '\t': pc.PushKey(0x0F09); return;
        case 3: NoteBreakKey(); return;
        default:
            if (key < 0x7F) pc.TypeKeys(std::string(1, (char)key));
            return;
        }
    }
    if (kind != KEY_CODE_YES) return;
    if (key == KEY_RESIZE) {
        clear();
        ShownValid = false;
        return;
    }
    static const struct { int curses; uint16_t pc; } kKeys[] = {
        {KEY_UP, 0x4800}, {KEY_DOWN, 0x5000}, {KEY_LEFT, 0x4B00}, {KEY_RIGHT, 0x4D00},
        {KEY_HOME, 0x4700}, {KEY_END, 0x4F00}, {KEY_PPAGE, 0x4900}, {KEY_NPAGE, 0x5100},
        {KEY_IC, 0x5200}, {KEY_DC, 0x5300}, {KEY_ENTER, 0x1C0D}, {KEY_BACKSPACE, 0x0E08},
    };
    for (const auto& k : kKeys)
        if ((int)key == k.curses) {
            pc.PushKey(k.pc);
            return;
        }
    for (int f = 1; f <= 10; ++f)
        if ((int)key == KEY_F(f)) pc.PushKey((uint16_t)((0x3A + f) << 8));
}

void ReadKeys(EmuPc& pc) {
    if (!KeysFromTerminal) return;
    for (;;) {
        wint_t key;
        const int kind = get_wch(&key);
        if (kind == ERR) break;
        PushKeyOf(pc, kind, key);
    }
}

// The final screen on the normal screen, in the view's colours, each row cut
// to the terminal's width, so that it stays in the scrollback.
void PrintFinalScreen(const EmuPc& pc, int width) {
    const uint8_t* palette = PaletteOf(pc);
    const char* setaf = tigetstr("setaf");
    const char* setab = tigetstr("setab");
    const bool colour = Colour && setaf && setab && setaf != (const char*)-1 && setab != (const char*)-1;
    const int viewColumns = width < 80 ? width : 80;
    for (int r = 0; r < 25; ++r) {
        int last = -1;
        for (int c = 0; c < viewColumns; ++c) {
            const uint8_t ch = pc.vram[(r * 80 + c) * 2];
            const uint8_t attr = pc.vram[(r * 80 + c) * 2 + 1] & 0x7F;
            if (colour && attr != last) {
                const std::pair<int, int> colours = CellColours(attr, palette);
                PutCapability(tiparm(setaf, colours.first));
                PutCapability(tiparm(setab, colours.second));
                last = attr;
            }
            if (Utf8) fputs(Cp437Utf8(ch), stdout);
            else putchar(Cp437Ascii(ch));
        }
        PutCapability(tigetstr("sgr0"));
        putchar('\n');
    }
    fflush(stdout);
}

}  // namespace

bool StartTerminalView(std::function<std::string(int width)> runnerWords) {
    setlocale(LC_ALL, "");
    Utf8 = strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    KeysFromTerminal = isatty(STDIN_FILENO) != 0;
    struct termios modes;
    if (tcgetattr(STDOUT_FILENO, &modes) != 0) return false;
    // A terminal that cannot place the cursor (TERM=dumb, or none named)
    // shows no live view: the report prints the final screen instead.
    const char* term = getenv("TERM");
    if (!term || !*term) return false;
    Screen = newterm(nullptr, stdout, stdin);
    if (!Screen) return false;
    const char* cup = tigetstr("cup");
    if (!cup || cup == (const char*)-1 || !*cup) {
        endwin();
        delscreen(Screen);
        Screen = nullptr;
        return false;
    }
    const char* smcup = tigetstr("smcup");
    InPlace = !smcup || smcup == (const char*)-1 || !*smcup;
    // What a signal that ends the runner writes to put the terminal back:
    // attributes reset, the cursor shown, keypad mode ended, the alternate
    // screen left.
    HeldModes = modes;
    HeldLength = 0;
    for (const char* capability : {"sgr0", "cnorm", "rmkx", "rmcup"})
        HeldLength = AddCapability(HeldRestore, sizeof HeldRestore, HeldLength, capability);
    HoldTerminalRestore(HeldModes, HeldRestore, HeldLength);
    // NO_COLOR set and not empty: the view in the terminal's own colours.
    const char* noColour = getenv("NO_COLOR");
    Colour = has_colors() && !(noColour && *noColour);
    if (Colour) start_color();
    cbreak();          // Ctrl-C stays a signal
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    leaveok(stdscr, TRUE);
    scrollok(stdscr, FALSE);
    set_escdelay(25);
    curs_set(0);
    ShownValid = false;
    PaletteKnown = false;
    LastFrame.tv_sec = 0;
    RunnerWords = std::move(runnerWords);
    NoteLength = 0;
    ShownWords.clear();
    ShownTitle.clear();
    TitleUsed = false;
    return true;
}

void PollTerminalView(EmuPc& pc) {
    if (!Due(false)) {
        PassOnBreak(pc);
        return;
    }
    ReadKeys(pc);
    PassOnBreak(pc);
    Paint(pc);
}

void FinishTerminalView(EmuPc& pc) {
    if (!Screen) return;
    ReadKeys(pc);   // a Ctrl-C typed as a key at the very end is no key for the shell
    Due(true);
    Paint(pc);
    const int width = COLS;
    endwin();
    if (TitleUsed) TakeTitleBack();
    if (!InPlace) PrintFinalScreen(pc, width);
    fflush(stdout);
    // Whatever was typed and not read stays out of the shell's input.
    if (KeysFromTerminal) tcflush(STDIN_FILENO, TCIFLUSH);
    DropTerminalRestore();
    delscreen(Screen);
    Screen = nullptr;
}
