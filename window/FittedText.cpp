#include "FittedText.h"

#include <QFontMetricsF>
#include <QLabel>

namespace {

// Narrower than this a text is no longer readable; it is then cut instead.
constexpr int kNarrowestStretch = 60;

int Effective(int stretch) {
    return stretch == QFont::AnyStretch ? QFont::Unstretched : stretch;
}

qreal Advance(QFont font, int stretch, const QString &text) {
    font.setStretch(stretch);
    return QFontMetricsF(font).horizontalAdvance(text);
}

} // namespace

void SetFittedText(QLabel *label, const QString &text) {
    if (label->text() == text) return;
    const qreal room = label->contentsRect().width();
    const QFont current = label->font();
    int stretch = QFont::Unstretched;
    const qreal natural = Advance(current, stretch, text);
    if (natural > room) {
        stretch = std::max(kNarrowestStretch, static_cast<int>(100 * room / natural));
        // Hinting keeps the advance from shrinking quite in proportion.
        while (stretch > kNarrowestStretch && Advance(current, stretch, text) > room)
            --stretch;
    }
    if (Effective(current.stretch()) != stretch) {
        QFont font = current;
        font.setStretch(stretch);
        label->setFont(font);
    }
    label->setText(text);
}
