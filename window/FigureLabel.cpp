#include "FigureLabel.h"

#include "ColorLabel.h"

#include <QAction>
#include <QClipboard>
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
    const int needed = fontMetrics().horizontalAdvance(newText) + FBeyondText;
    if (needed > width()) setFixedWidth(needed);
}

void TFigureLabel::CopyText() const {
    QGuiApplication::clipboard()->setText(text());
}

void TFigureLabel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    drawFrame(&painter);
    DrawPlainLabelText(*this, painter, palette().color(foregroundRole()));
}
