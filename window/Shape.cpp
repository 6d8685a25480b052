#include "Shape.h"

#include <QPainter>

void TShape::SetBrushColor(TColor color) {
    if (color == FBrushColor) return;
    FBrushColor = color;
    update();
}

void TShape::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(ColorFromBgr(FBrushColor));
    // Half a pixel in, so the one-pixel outline falls inside the control.
    painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}
