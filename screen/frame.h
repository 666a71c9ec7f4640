// Framed panels: a raised single-line border around a blanked interior, with
// an optional title on the top border (code 3 centred, 12 left, 18 right).
#pragma once
#include "platform/counted_string.h"

void DrawFrame(uint16_t flags, uint16_t colours, int16_t x, int16_t y,
               int16_t width, int16_t height, const Text& title);
