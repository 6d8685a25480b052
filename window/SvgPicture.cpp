/*
 * Renders SVG resources with QSvgRenderer, into pixmaps for an icon or at each paint for a widget.
 */
#include "SvgPicture.h"

#include <QPainter>
#include <QPixmap>

QIcon IconFromSvg(const QString &resource) {
    QSvgRenderer renderer(resource);
    QIcon icon;
    for (const int size : {16, 32, 64, 128}) {
        QPixmap pixmap(size, size);
        // A new pixmap holds undefined pixels, which would show wherever the picture is
        // transparent.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

TSvgPicture::TSvgPicture(const QString &resource, QSize pictureSize, QWidget *parent)
    : QWidget(parent), FRenderer(resource), FPictureSize(pictureSize) {}

void TSvgPicture::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // The drawing is stretched to FPictureSize, so a size of other proportions than the resource's
    // distorts it.
    FRenderer.render(&painter, QRectF(QPointF(0, 0), FPictureSize));
}
