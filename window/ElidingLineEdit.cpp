#include "ElidingLineEdit.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolTip>

namespace {

// The room QLineEdit leaves around its text inside its contents, on each side.
constexpr int kHorizontalMargin = 2;
constexpr int kVerticalMargin = 1;

} // namespace

QRect TElidingLineEdit::TextRoom() const {
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
    return contents.marginsRemoved(textMargins())
        .adjusted(kHorizontalMargin, kVerticalMargin, -kHorizontalMargin, -kVerticalMargin);
}

bool TElidingLineEdit::IsElided() const {
    return fontMetrics().horizontalAdvance(text()) > TextRoom().width();
}

QString TElidingLineEdit::ShownText() const {
    return IsElided() ? fontMetrics().elidedText(text(), Qt::ElideMiddle, TextRoom().width())
                      : text();
}

// A text that fits is drawn by QLineEdit itself; a cut one on the field's own background, where
// QLineEdit would draw it, with no cursor or selection: the field takes no edits.
void TElidingLineEdit::paintEvent(QPaintEvent *event) {
    if (!IsElided()) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter painter(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    if (hasFrame())
        style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
    else
        painter.fillRect(rect(), palette().brush(QPalette::Base));
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(TextRoom(), Qt::AlignLeft | Qt::AlignVCenter, ShownText());
}

// The whole text when it is cut, and the field's own hint (if it has one) under it.
bool TElidingLineEdit::event(QEvent *event) {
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
    return QLineEdit::event(event);
}
