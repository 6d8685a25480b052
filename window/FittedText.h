#pragma once

// Texts whose width the window does not choose: the computer's date, time and zone come in the
// system's formats, which differ by country ("12:35:00 PM", "UTC:+5:30"), and the labels that
// show them stand side by side on a bevel of fixed width.

class QLabel;
class QString;

// Sets the label's text, narrowing its font (QFont::setStretch) just enough for the text to fit
// the label's width, and widening it back when a shorter text fits unnarrowed. Does nothing when
// the label already shows the text.
void SetFittedText(QLabel *label, const QString &text);
