#include "Colors.h"

#include <QPalette>
#include <QWidget>

QColor ColorFromBgr(TColor bgr) {
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}

void SetFontColor(QWidget *widget, TColor color) {
    QPalette palette = widget->palette();
    const QColor qcolor = ColorFromBgr(color);
    palette.setColor(QPalette::WindowText, qcolor);
    palette.setColor(QPalette::Text, qcolor);
    palette.setColor(QPalette::ButtonText, qcolor);
    widget->setPalette(palette);
}

void SetBackgroundColor(QWidget *widget, TColor color) {
    QPalette palette = widget->palette();
    const QColor qcolor = ColorFromBgr(color);
    palette.setColor(QPalette::Window, qcolor);
    palette.setColor(QPalette::Base, qcolor);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}
