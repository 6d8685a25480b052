#pragma once

// The design of the main window as tables: every control's name, place, size, caption, colour
// and font. Pixel values are device-independent pixels at 96 dots per inch; Qt scales them on
// denser screens.

#include "Colors.h"
#include "MainFormControls.h"

#include <QSize>

class QLabel;
class QString;
class QWidget;

constexpr QSize kClientSize{1381, 701};

// The hint of "System auto update" while the clock is set without trouble.
constexpr const char *kUpdateSystemHint = "Update date & time to system";
// Added to the hint while the simulated receiver is chosen.
constexpr const char *kSimulatedClockHint =
    "The clock is never set from \"Simulated signal\": that signal is made from this computer's "
    "own clock";

// Creates every control of the window as a child of form, in its initial look, and fills in the
// pointers of the controls that the window's code uses.
void BuildMainFormControls(QWidget *form, TMainFormControls &controls);

// Puts the bits into the bit string's label (lDigitalData), which grows with them.
void ShowBitString(QLabel *label, const QString &bits);

// The colour of the legend box that holds a bit's label: the colour the label returns to when
// the display is reset.
TColor BitBoxColor(int second);
