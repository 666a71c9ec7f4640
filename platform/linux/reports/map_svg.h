// The picture of a disc map (disc_map.h) as an SVG document: the disc in
// order as a grid of cells wrapped in rows, each cell a stretch of sectors
// (of bytes, for a tree) in the colour of the worst state in it; under it
// the read speed along the disc, the files that failed by name (up to a
// limit), and a legend with the counts. One rectangle is drawn per run of
// cells of one colour in a row, so that the picture stays small however
// many files the disc holds.
#pragma once
#include <stdint.h>
#include <string>

#include "platform/linux/reports/disc_map.h"

// The colour of a state on the map, 0xRRGGBB.
uint32_t MapStateColour(MapState state);

// The cells of the grid: kMapColumns a row, at most kMapMostCells in all, each
// kMapCell pixels square.
const int kMapColumns = 100;
const int kMapMostCells = 6000;
const int kMapCell = 8;

// The map as an SVG document of its own; date: when the run ended, as it is
// shown. Text from the disc is escaped.
std::string MapSvg(const DiscMap& map, const std::string& date);
// The same as an element to place inside an HTML page (no XML declaration).
std::string MapSvgElement(const DiscMap& map, const std::string& date);
