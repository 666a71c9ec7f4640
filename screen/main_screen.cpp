// The main screen: a blue header with the banner, six light grey panels with
// their labels, and the refresh of every changing field from the run state.
#include "screen/main_screen.h"

#include "platform/console.h"
#include "run/run_state.h"
#include "screen/frame.h"
#include "screen/text_writer.h"
#include "services/clock.h"
#include "services/format.h"

#define KORMILAN_BANNER "Kormilan Version 0.90beta  (C) The Kormilan developers"

const CountedString<76> BannerText = {sizeof(KORMILAN_BANNER) - 1, KORMILAN_BANNER};

// EGA colour values: colour 2 dark green, 3 blue-green, 10 pale green and
// 13 lavender; the rest keep their power-on values.
const CountedString<17> ScreenPalette = {17, {0x00, 0x01, 0x10, 0x11, 0x04, 0x05, 0x14, 0x07,
                                              0x38, 0x39, 0x17, 0x3B, 0x3C, 0x1D, 0x3E, 0x3F,
                                              0x00}};

namespace {

const uint16_t RaisedStyle = 7;
const uint16_t HeaderColours = 0x103B;
const uint16_t PanelColours = 0x708F;
const char AlignRightCode = 0x12;   // a frame title's code: on the right

// Counts are never negative; should one be, it shows as 0 rather than as a
// huge unsigned number.
uint32_t Count(int32_t n) { return n < 0 ? 0 : (uint32_t)n; }

// The texts of the fields that show a number or a time are kept from one
// refresh to the next and made again only when what they show has changed;
// every field is still written on every refresh.
struct CountField {
    bool made;
    uint32_t shown;
    CountedString<13> text;   // FormatThousands of a width up to 13
};
struct ClockField {
    bool made;
    uint8_t hour, minute, second;
    CountedString<11> text;   // the clock text; the field shows hh:mm:ss, its first 8
};
struct ElapsedField {
    bool made;
    int32_t shown;            // ticks since the start
    Text text;
};

// The sub-directories in the root, the sub-directories on the disc, the file
// entries and the apparent size, on rows 10 to 13.
const int CountFields = 4;
CountField Counts[CountFields] RUN_STORAGE;
ClockField Clock RUN_STORAGE;
ElapsedField Elapsed RUN_STORAGE;

// A width of at most 13 holds every number, so the text is never cut and
// ends in the units digit: a count one up whose units digit does not carry
// changes that digit only. The file count goes up so on almost every entry.
const CountedString<13>& CountText(CountField& field, uint32_t n, uint8_t width) {
    if (!field.made || field.shown != n) {
        if (field.made && n - 1 == field.shown && n != 0 &&
            field.text.text[field.text.len - 1] != '9')
            ++field.text.text[field.text.len - 1];
        else
            SetThousands(field.text, n, width);
        field.shown = n;
        field.made = true;
    }
    return field.text;
}

// The time of day is asked for on every refresh.
const CountedString<11>& ClockFieldText() {
    DosTime now;
    DosGetTime(&now);
    if (!Clock.made || Clock.hour != now.hour || Clock.minute != now.minute ||
        Clock.second != now.second) {
        Clock.text = ClockTextOf(now);
        Clock.hour = now.hour;
        Clock.minute = now.minute;
        Clock.second = now.second;
        Clock.made = true;
    }
    return Clock.text;
}

// The ticks are read on every refresh.
const Text& ElapsedFieldText() {
    const int32_t passed = TicksSince(StartTicks);
    if (!Elapsed.made || Elapsed.shown != passed) {
        Elapsed.text = DurationText(passed);
        Elapsed.shown = passed;
        Elapsed.made = true;
    }
    return Elapsed.text;
}

// The light grey panels, each with its title on the right of its top edge
// and its labels in one text, a row each (a carriage return goes on at the
// same column one row down, as a write of its own there would).
struct Panel {
    uint8_t x, y, width, height;
    const char* title;
    uint8_t labelColumn, labelAttr;
    const char* labels;   // none: empty
};
const Panel Panels[] = {
    {1, 5, 51, 4, "Parameter", 3, 0x72, "Drive under test .....\rVolume Name .........."},
    {52, 5, 29, 4, "Time", 55, 0x73, "Current Time ...\rElapsed Time...."},
    {1, 9, 40, 6, "Size", 3, 0x70,
     "Sub-directory in Root..\r"
     "Sub-dir on disk........\r"
     "File entries...........\r"
     "Apparent file size ...."},
    {41, 9, 40, 6, "Information", 43, 0x70,
     "Drive..........\rRead speed.....\rStatus........."},
    {1, 15, 80, 7, "Progress", 0, 0, ""},
    {1, 22, 80, 3, "Information", 0, 0, ""},
};

uint8_t LengthOf(const char* s) {
    uint8_t n = 0;
    while (s[n] != 0) ++n;
    return n;
}

}  // namespace

void DrawHeader() {
    SetPalette(ScreenPalette);
    Text none;
    TextClear(none);
    DrawFrame(RaisedStyle, HeaderColours, 1, 1, 80, 4, none);
    WriteAt(3, 2, BannerText, 0x1E, 0x1F);
    WriteAt(3, 3, "CD-ROM integrity test program.", 0x1E, 0x1F);
}

void DrawMainScreen() {
    for (const Panel& panel : Panels) {
        Text title;
        TextClear(title);
        TextAddChar(title, AlignRightCode);
        TextAddChars(title, panel.title, LengthOf(panel.title));
        DrawFrame(RaisedStyle, PanelColours, panel.x, panel.y, panel.width, panel.height, title);
        const uint8_t length = LengthOf(panel.labels);
        if (length != 0)
            WriteAtChars(panel.labelColumn, (int16_t)(panel.y + 1), panel.labels, length,
                         panel.labelAttr, panel.labelAttr);
    }

    SpeedText = PadRight(MakeText("Not yet tested"), 18);

    WriteAt(27, 6, TextLeft(DriveRoot, 2), 0x7E, 0x74);
    if (DriveIsCdrom)
        WriteAt(31, 6, "(cd-rom drive)", 0x72, 0x74);
    else
        WriteAt(31, 6, "*(\0not\0 cd-rom drive)", 0x72, 0x74);
}

// Every field is written again on every call, changed or not, in this order.
// The BIOS cursor ends where the last field ends, as after any write.
void RefreshStatus() {
    ConsoleHoldCursor();
    WriteAt(27, 7, VolumeName, 0x7F, 0x78);
    const uint32_t counts[CountFields] = {Count(RootDirCount), DirCount, Count(FileCount),
                                          TotalSize};
    for (int i = 0; i < CountFields; ++i)
        WriteAt(27, (int16_t)(10 + i), CountText(Counts[i], counts[i], i < 3 ? 8 : 12), 0x7E,
                0x71);
    const CountedString<11>& clock = ClockFieldText();
    WriteAtChars(70, 6, clock.text, clock.len < 8 ? clock.len : 8, 0x7D, 0x71);
    WriteAt(70, 7, ElapsedFieldText(), 0x7D, 0x71);
    // The drive's letter and colon.
    WriteAtChars(62, 10, DriveRoot.text, DriveRoot.len < 2 ? DriveRoot.len : 2, 0x71, 0x71);
    WriteAt(62, 11, SpeedText, 0x71, 0x74);
    WriteAt(62, 12, StatusText, 0x71, 0x71);
    WriteAt(3, 23, PadRight(ActivityLine, 74), 0x79, 0x7D);
    ConsoleReleaseCursor();
}
