#pragma once

// The window keeps the type faces of its design by name. Those faces are not installed on Linux,
// so start-up maps each to a free face with the same metrics, and texts keep fitting the places
// the layout gives them.

#include <QFont>

constexpr const char *kFormFace = "MS Sans Serif";
constexpr const char *kLargeFace = "Calibri";
constexpr const char *kHeadingFace = "Arial Narrow";
constexpr const char *kFixedFace = "Courier New";

// Maps the design's faces to the installed ones. Call once, after the application object exists
// and before the first window is built.
void InstallFontSubstitutions();

// A font of the design: the face by name, its character height in pixels (the layout is in
// pixels, so sizes are too) and its weight.
QFont DesignFont(const char *face, int pixelHeight, bool bold);
