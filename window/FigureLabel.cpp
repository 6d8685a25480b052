#include "FigureLabel.h"

#include "ColorLabel.h"

#include <QAction>
#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>

TFigureLabel::TFigureLabel(const QString &text, QWidget *parent) : QLabel(text, parent) {
    setFocusPolicy(Qt::StrongFocus);
    auto *copy = new QAction("Copy", this);
    copy->setObjectName("aCopy");
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, [this] { CopyText(); });
    addAction(copy);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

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
    const int needed = WidestOfItsShape(newText) + FBeyondText;
    if (needed > width()) setFixedWidth(needed);
}

// Measuring a text shapes it anew, which cost as much as drawing it. A new second changes only
// digits, so the text is measured by its shape: every digit the font's widest, which no text of
// that shape outgrows. A shape is measured again only when the last text had another.
int TFigureLabel::WidestOfItsShape(const QString &text) {
    if (FWidestDigit.isNull()) {
        FWidestDigit = u'0';
        for (char16_t digit = u'1'; digit <= u'9'; ++digit)
            if (fontMetrics().horizontalAdvance(QChar(digit)) >
                fontMetrics().horizontalAdvance(FWidestDigit))
                FWidestDigit = QChar(digit);
    }
    QString shape = text;
    for (QChar &c : shape)
        if (c >= u'0' && c <= u'9') c = FWidestDigit;
    if (shape != FShape) {
        FShape = shape;
        FShapeWidth = fontMetrics().horizontalAdvance(shape);
    }
    return FShapeWidth;
}

void TFigureLabel::changeEvent(QEvent *event) {
    if (event->type() == QEvent::FontChange) {
        FWidestDigit = QChar();
        FShape.clear();
    }
    QLabel::changeEvent(event);
}

void TFigureLabel::CopyText() const {
    QGuiApplication::clipboard()->setText(text());
}

void TFigureLabel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    drawFrame(&painter);
    DrawPlainLabelText(*this, painter, palette().color(foregroundRole()));
}
