#pragma once
// The path data of SVG's "d" attribute, turned into an outline.
#include "foundation/svg/Geometry.h"

namespace z4svg {

// Reads every command (M L H V C S Q T A Z, absolute and relative, with
// implicit repeats). Parsing stops at the first error, keeping what came
// before it, as SVG renderers do.
void AppendPathData(const char* d, OutlineBuilder& out);

// An elliptical arc from the current point p0 to p, as cubic segments.
void AppendArc(OutlineBuilder& out, Point p0, double rx, double ry, double xAxisRotation, bool largeArc,
               bool sweep, Point p);

}  // namespace z4svg
