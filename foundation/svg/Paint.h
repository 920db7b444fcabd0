#pragma once
// Colours and opacities as SVG writes them.
#include <string>

#include "foundation/svg/Raster.h"

namespace z4svg {

// #rgb, #rrggbb, rgb(r, g, b) with numbers or percentages, and the named
// colours of SVG. False for anything else (none, url(...), ...).
bool ParseColour(const std::string& text, Colour& out);
// A number or a percentage, clamped to 0..1; 1 when unreadable.
double ParseOpacity(const std::string& text);

}  // namespace z4svg
