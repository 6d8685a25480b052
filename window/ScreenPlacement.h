#pragma once

// Where the window opens: centred in the screen's available area (without panels and docks), or,
// on a screen too small for it (the window is 1381 pixels wide, a common laptop 1280 or 1366),
// against the area's left and top edges, so that its title bar and its port box, which are on
// the left, stay on the screen; only its right or bottom edge runs off.

#include <QRect>
#include <QSize>

// The window's frame of this size placed in the available area.
QRect PlaceOnScreen(const QSize &window, const QRect &available);
