#include "FigureLabel.h"

#include <algorithm>

void TFigureLabel::FitTo(const QStringList &texts) {
    const QString shown = text();
    int width = 0;
    for (const QString &sample : texts) {
        setText(sample);
        const int laidOut = sizeHint().width();
        width = std::max(width, laidOut);
        FBeyondText = std::max(FBeyondText, laidOut - fontMetrics().horizontalAdvance(sample));
    }
    setText(shown);
    setFixedSize(std::max(width, sizeHint().width()), sizeHint().height());
}

void TFigureLabel::Show(const QString &newText) {
    if (newText == text()) return;
    setText(newText);
    const int needed = fontMetrics().horizontalAdvance(newText) + FBeyondText;
    if (needed > width()) setFixedWidth(needed);
}
