#pragma once

// A fixed picture drawn from a vector resource, unscaled at the control's top left. Being drawn
// from the vector at paint time, it stays crisp at every device pixel ratio.

#include <QIcon>
#include <QSvgRenderer>
#include <QWidget>

// An icon drawn from a vector resource at the sizes a window manager asks for. Drawn here with
// the renderer the window uses anyway, rather than by Qt's vector icon engine, whose plugin
// would be looked up and loaded at start-up for this alone.
QIcon IconFromSvg(const QString &resource);

class TSvgPicture : public QWidget {
    Q_OBJECT

public:
    // pictureSize: the picture's own size in device-independent pixels; the control may be
    // larger, and the rest shows the parent through.
    TSvgPicture(const QString &resource, QSize pictureSize, QWidget *parent = nullptr);

    QSize PictureSize() const { return FPictureSize; }
    bool IsValid() const { return FRenderer.isValid(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSvgRenderer FRenderer;
    QSize FPictureSize;
};
