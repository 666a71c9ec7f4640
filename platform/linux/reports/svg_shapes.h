// The pieces of SVG the page's screen (html_report.h) and the disc map
// (map_svg.h) are drawn with: a colour, a filled rectangle, a line of text.
#pragma once
#include <stdint.h>

#include <string>

// 0xRRGGBB as "#rrggbb".
std::string SvgColour(uint32_t rgb);
// <rect x=".." y=".." width=".." height=".." fill="#rrggbb"/> and a line end.
std::string SvgRect(int x, int y, int width, int height, uint32_t rgb);
// <text x=".." y=".." extra>escaped</text> and a line end: escaped is XML
// already (XmlEscaped), extra the further attributes, each after a blank.
std::string SvgText(int x, int y, const std::string& escaped, const std::string& extra = "");
