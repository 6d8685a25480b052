#pragma once

// What the application needs before its window is built: its name, icon and desktop entry for the
// desktop, the design's type faces, and one widget style everywhere, since the layout is fixed
// to the pixel.

void PrepareApplication();

// Before the QApplication is made: how it sends its pixels to an X server. The window repaints a
// few small labels a few times a second. With shared-memory images, Qt first waits for the
// server to finish reading the previous one, a round trip that wakes two of the program's
// threads on every repaint; the few pixels cost less sent in the request itself
// (docs/performance.md has the figures). Shared memory is turned off unless the user has set
// QT_XCB_NO_MITSHM already; other display servers are not affected.
void PrepareDisplayConnection();
