#pragma once

// A label for a figure that changes every second. A label whose text changes asks its window's
// layout to be worked out again, and the layout then asks the changed labels for their sizes
// anew. This label keeps a fixed size, wide enough for the longest texts it is given to fit, so
// that a new text lays nothing out; a longer text widens it once.
//
// It draws its text as a plain label does. A label that can be selected, or that takes the focus,
// keeps its text in a text document and paints through it, some four times the work: with the
// time locked, three figures change every second, and that was most of what the reception window
// cost. This one takes the focus from the keyboard, so that a screen reader reads it, and paints
// itself. What selecting was for, taking a figure away, is its context menu's "Copy" and Ctrl+C
// while it has the focus.
//
// A new second's text is drawn from the glyphs of the last text of its shape (TFigureGlyphs),
// which draws the same pixels as shaping it anew; only the glyphs that changed are repainted.

#include "FigureGlyphs.h"

#include <QLabel>
#include <QStringList>

class TFigureLabel : public QLabel {
public:
    explicit TFigureLabel(const QString &text, QWidget *parent = nullptr);

    // Fixes the size to the widest of these texts as this label lays them out.
    void FitTo(const QStringList &texts);
    void Show(const QString &text);
    // Puts the whole figure on the clipboard.
    void CopyText() const;
    // Whether the last paint drew the text from its shape's glyphs rather than shaping it.
    bool DrewFromGlyphs() const { return FDrewFromGlyphs; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The advance of a text's shape, every digit in it one digit of the font: a new second
    // changes only digits, so the shape, and the measurement, stay the same for seconds on end.
    struct TShapeWidth {
        QString Shape; // last measured
        int Width = 0;
        int Of(const QFontMetrics &metrics, const QString &text, QChar digit);
    };

    int WidestOfItsShape(const QString &text);
    QRect ChangedPart(const QString &oldText, const QString &newText);
    void FindDigitWidths();

    int FBeyondText = 0; // the width the label takes beyond its text's advance
    QChar FWidestDigit;  // of the font, both found at the first need
    QChar FNarrowestDigit;
    TShapeWidth FWidest;     // the whole text, every digit the widest
    TShapeWidth FStartLeast; // a new text's unchanged start, every digit the narrowest
    TFigureGlyphs FGlyphs;
    bool FDrewFromGlyphs = false;
};
