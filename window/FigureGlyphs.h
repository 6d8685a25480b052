#pragma once

// A figure's text drawn from the glyphs that the text shaper placed for an earlier text of the
// same shape. A figure changes every second, but only in its digits: where the font's digits all
// have one advance, and no digit kerns with what stands beside it, a new text's glyphs lie where
// the last one's did and differ only in which digit they show. Shaping a text costs as much as
// drawing it; a figure is shaped once for each shape (every digit made '0') and drawn from that,
// and only the glyphs that reach into the part to be repainted are drawn.
//
// Only a text laid out from the left on one line, left to right, in one font is drawn this way;
// for any other, Draw() draws nothing and says so, and the label draws it the usual way.

#include <QGlyphRun>
#include <QHash>
#include <QPointF>
#include <QRect>
#include <QString>

#include <utility>

class QFont;
class QPaintDevice;
class QPainter;

// The text with every digit in it made this one: its shape, which a new second leaves as it was.
QString DigitsMadeInto(const QString &text, QChar digit);
inline bool IsFigureDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

class TFigureGlyphs {
public:
    // Draws the text as QPainter::drawText(box, flags, text) does, left-aligned, only the glyphs
    // that reach into `exposed`. False, having drawn nothing, where the text cannot be drawn from
    // its shape's glyphs.
    bool Draw(QPainter &painter, const QFont &font, QPaintDevice *device, const QRect &box,
              int flags, const QString &text, const QRect &exposed);
    // The font changed: every shape is laid out again (as it is on another screen).
    void Forget();

    // Whether texts of this text's shape are drawn from the glyphs laid out for it, so that a
    // change of digits moves no glyph.
    bool DrawsShapeOf(const QString &text) const;
    // The columns, from and to, in which the glyphs of characters from..to-1 of such a text may
    // leave ink, whichever digits it has.
    std::pair<int, int> InkColumns(qsizetype from, qsizetype to) const;

private:
    bool LayOut(const QFont &font, QPaintDevice *device, const QRect &box, int flags,
                const QString &text);
    bool DigitsKeepTheirPlaces(const QFont &font, QPaintDevice *device, const QString &text);
    bool PairKernFree(const QFont &font, QPaintDevice *device, QChar left, QChar right);
    void FindInk(const QString &text);

    QString FShape; // of the text laid out last, with its box, flags and screen's resolution
    QRect FBox;
    int FFlags = 0;
    int FDpi = 0;
    qreal FPixelRatio = 0;
    bool FLaidOut = false; // whether texts of that shape are drawn from its glyphs

    QGlyphRun FRun;              // the last laid-out text's glyphs, one per character
    QList<quint32> FDigitGlyphs; // '0' to '9' in the run's font
    QPointF FOrigin;             // where drawText puts the run
    // Each glyph's ink, left and right of the run's origin; a digit's as wide as any digit's.
    QList<std::pair<qreal, qreal>> FInk;
    QHash<QString, bool> FPairs; // two characters: whether the shaper keeps them their advances
};
