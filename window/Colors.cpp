#include "Colors.h"

#include "ColorLabel.h"

#include <QPalette>
#include <QWidget>

QColor ColorFromBgr(TColor bgr) {
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}

// Both setters leave a widget alone when it already looks as asked: the display is told the same
// colours again and again (every polling step, every reset step), and setting a palette costs a
// palette resolution and a repaint even when nothing changes.

void SetFontColor(QWidget *widget, TColor color) {
    const QColor qcolor = ColorFromBgr(color);
    if (auto *label = qobject_cast<TColorLabel *>(widget)) {
        label->SetInk(qcolor);
        return;
    }
    const QPalette &current = widget->palette();
    if (current.color(QPalette::WindowText) == qcolor && current.color(QPalette::Text) == qcolor &&
        current.color(QPalette::ButtonText) == qcolor)
        return;
    QPalette palette = current;
    palette.setColor(QPalette::WindowText, qcolor);
    palette.setColor(QPalette::Text, qcolor);
    palette.setColor(QPalette::ButtonText, qcolor);
    widget->setPalette(palette);
}

void SetBackgroundColor(QWidget *widget, TColor color) {
    const QColor qcolor = ColorFromBgr(color);
    if (auto *label = qobject_cast<TColorLabel *>(widget)) {
        label->SetFill(qcolor);
        return;
    }
    const QPalette &current = widget->palette();
    if (widget->autoFillBackground() && current.color(QPalette::Window) == qcolor &&
        current.color(QPalette::Base) == qcolor)
        return;
    QPalette palette = current;
    palette.setColor(QPalette::Window, qcolor);
    palette.setColor(QPalette::Base, qcolor);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}
