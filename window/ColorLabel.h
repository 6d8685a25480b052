#pragma once

// A label whose text and fill colours are its own rather than its palette's. The live display
// recolours a few labels several times a second (the line indicators, the bit, the legend's
// current bit). A palette change makes Qt work out again which parts of the parent every sibling
// covers, and the legend's boxes and the form hold some two hundred labels: that was a fifth of
// the window's work for each second shown. A label coloured here draws exactly as a label coloured
// through its palette.

#include <QLabel>

class QPainter;

class TColorLabel : public QLabel {
    Q_OBJECT

public:
    using QLabel::QLabel;

    void SetInk(const QColor &color);
    void SetFill(const QColor &color);

    // The colours as drawn: the text's, and the background's, its own or its palette's (invalid
    // when the parent shows through).
    QColor Ink() const;
    QColor Fill() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor FInk;
    QColor FFill;
};

// Draws a label's plain text as QLabel draws it, in this ink.
void DrawPlainLabelText(const QLabel &label, QPainter &painter, const QColor &ink);
// Where and how QLabel lays its plain text out: the box within its frame and margin, and the
// flags for QPainter::drawText.
QRect PlainLabelTextBox(const QLabel &label);
int PlainLabelTextFlags(const QLabel &label);
