// The main screen: header, six panels, and the refresh of every changing field
// from the run state.
#pragma once
#include "platform/counted_string.h"

extern const Text BannerText;
extern const Text ScreenPalette;

void DrawHeader();
void DrawMainScreen();
void RefreshStatus();
