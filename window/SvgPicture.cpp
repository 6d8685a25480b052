#include "SvgPicture.h"

#include <QPainter>

TSvgPicture::TSvgPicture(const QString &resource, QSize pictureSize, QWidget *parent)
    : QWidget(parent), FRenderer(resource), FPictureSize(pictureSize) {}

void TSvgPicture::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    FRenderer.render(&painter, QRectF(QPointF(0, 0), FPictureSize));
}
