#pragma once

// What the application needs before its window is built: its name, icon and desktop entry for the
// desktop, the design's type faces, and one widget style everywhere, since the layout is fixed
// to the pixel.

void PrepareApplication();
