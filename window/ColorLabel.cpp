#include "ColorLabel.h"

#include <QPainter>
#include <QStyle>

void TColorLabel::SetInk(const QColor &color) {
    if (FInk == color) return;
    FInk = color;
    update();
}

// A filled label hides what lies under it: telling Qt so once spares the parent's repaint under
// it, and the opaque state stays the same however often the colour changes.
void TColorLabel::SetFill(const QColor &color) {
    if (FFill == color) return;
    // Qt works out the parent's covered parts again at every call, even one that changes nothing.
    if (FFill.isValid() != color.isValid()) setAttribute(Qt::WA_OpaquePaintEvent, color.isValid());
    FFill = color;
    update();
}

QColor TColorLabel::Ink() const {
    return FInk.isValid() ? FInk : palette().color(foregroundRole());
}

QColor TColorLabel::Fill() const {
    if (FFill.isValid()) return FFill;
    return autoFillBackground() ? palette().color(backgroundRole()) : QColor();
}

// The text is drawn as QLabel draws plain text, with the pen in place of the palette's colour.
void TColorLabel::paintEvent(QPaintEvent *event) {
    if (!FInk.isValid() && !FFill.isValid()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    if (FFill.isValid()) painter.fillRect(rect(), FFill);
    drawFrame(&painter);
    DrawPlainLabelText(*this, painter, Ink());
}

void DrawPlainLabelText(const QLabel &label, QPainter &painter, const QColor &ink) {
    painter.setPen(ink);
    label.style()->drawItemText(&painter, PlainLabelTextBox(label), PlainLabelTextFlags(label),
                                label.palette(), label.isEnabled(), label.text(), QPalette::NoRole);
}

QRect PlainLabelTextBox(const QLabel &label) {
    const int inset = label.margin();
    return label.contentsRect().adjusted(inset, inset, -inset, -inset);
}

// A plain text is aligned by its own direction, as QLabel does: a right-to-left text's "left"
// is the right.
int PlainLabelTextFlags(const QLabel &label) {
    const bool rightToLeft = label.text().isRightToLeft();
    int flags =
        QStyle::visualAlignment(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight, label.alignment());
    if (label.wordWrap()) flags |= Qt::TextWordWrap;
    flags |= rightToLeft ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight;
    return flags;
}
