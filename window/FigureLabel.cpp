#include "FigureLabel.h"

#include "ColorLabel.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>

TFigureLabel::TFigureLabel(const QString &caption, const QString &text, QWidget *parent)
    : QLabel(text, parent), FCaption(caption) {
    setTextFormat(Qt::PlainText);
    setFocusPolicy(Qt::StrongFocus);
    auto *copy = new QAction("Copy", this);
    copy->setObjectName("aCopy");
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, [this] { CopyText(); });
    addAction(copy);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    NameAfterValue();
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
    const int needed = fontMetrics().horizontalAdvance(newText) + FBeyondText;
    if (needed > width()) setFixedWidth(needed);
    NameAfterValue();
}

// A name of its own is what a screen reader reads; setting it tells the screen reader so.
void TFigureLabel::NameAfterValue() {
    setAccessibleName(FCaption + ": " + text());
}

void TFigureLabel::CopyText() const {
    QGuiApplication::clipboard()->setText(text());
}

void TFigureLabel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    drawFrame(&painter);
    DrawPlainLabelText(*this, painter, palette().color(foregroundRole()));
}
