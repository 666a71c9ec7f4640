// The pieces of SVG the reports draw with (see svg_shapes.h).
#include "platform/linux/reports/svg_shapes.h"

#include <stdio.h>

std::string SvgColour(uint32_t rgb) {
    char b[8];
    snprintf(b, sizeof b, "#%06x", rgb & 0xFFFFFFu);
    return b;
}

std::string SvgRect(int x, int y, int width, int height, uint32_t rgb) {
    return "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" + std::to_string(width) +
           "\" height=\"" + std::to_string(height) + "\" fill=\"" + SvgColour(rgb) + "\"/>\n";
}

std::string SvgText(int x, int y, const std::string& escaped, const std::string& extra) {
    return "<text x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\"" + extra + ">" + escaped +
           "</text>\n";
}
