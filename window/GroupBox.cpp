#include "GroupBox.h"

#include <QPainter>
#include <qdrawutil.h>

namespace {
constexpr int kCaptionLeft = 8;
constexpr int kCaptionPadding = 2;
} // namespace

void TGroupBox::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const QFontMetrics metrics(font());

    // An etched line; the styles' own group box frames leave room for a caption above them.
    qDrawShadeRect(&painter, rect().adjusted(0, metrics.height() / 2, 0, 0), palette(), true, 1, 0);

    const QRect caption(kCaptionLeft, 0, metrics.horizontalAdvance(title()) + 2 * kCaptionPadding,
                        metrics.height());
    painter.fillRect(caption, palette().window());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(caption, Qt::AlignCenter | Qt::TextSingleLine, title());
}
