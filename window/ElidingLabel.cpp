#include "ElidingLabel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

bool TElidingLabel::IsElided() const {
    return fontMetrics().horizontalAdvance(text()) > contentsRect().width();
}

QString TElidingLabel::ShownText() const {
    return IsElided() ? fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width())
                      : text();
}

void TElidingLabel::paintEvent(QPaintEvent *event) {
    if (!IsElided()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(),
                          QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), ShownText(), foregroundRole());
}

// The whole text when it is cut, and the label's own hint (if it has one) under it.
bool TElidingLabel::event(QEvent *event) {
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        QStringList tip;
        if (IsElided()) tip << text();
        if (!toolTip().isEmpty()) tip << toolTip();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip.join(u'\n'), this);
        return true;
    }
    return QLabel::event(event);
}
