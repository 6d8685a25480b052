#pragma once

// A label for a figure that changes every second. A label whose text changes asks its window's
// layout to be worked out again, and the layout then asks the changed labels for their sizes
// anew; a selectable label answers from a text document. For the reception window's five figures
// that was as much work a second as the rest of that window. This label keeps a fixed size, wide
// enough for the longest texts it is given to fit, so that a new text lays nothing out; a longer
// text widens it once.

#include <QLabel>
#include <QStringList>

class TFigureLabel : public QLabel {
public:
    using QLabel::QLabel;

    // Fixes the size to the widest of these texts as this label lays them out.
    void FitTo(const QStringList &texts);
    void Show(const QString &text);

private:
    int FBeyondText = 0; // the width the label takes beyond its text's advance
};
