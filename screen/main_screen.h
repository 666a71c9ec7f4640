// The main screen: header, six panels, and the refresh of every changing field
// from the run state.
#pragma once
#include "platform/counted_string.h"

// Constants as long as their contents, not 255 characters each: the program
// file holds them.
extern const CountedString<76> BannerText;   // row 2 has room for 76 from column 3
extern const CountedString<17> ScreenPalette;

void DrawHeader();
void DrawMainScreen();
void RefreshStatus();
