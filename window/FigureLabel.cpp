#include "FigureLabel.h"

#include "ColorLabel.h"

#include <QAction>
#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>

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
    const QString oldText = text();
    if (newText == oldText) return;
    // QLabel repaints the whole label for a new text. A new second changes the last digit or
    // two: only the part from the first changed character on is repainted, every glyph before it
    // stays as it was, and only that part's pixels go to the display. The label's own repaint is
    // held off by the attribute for the one call, not by setUpdatesEnabled(), whose re-enabling
    // repaints the whole label again; a figure has no children for it to reach.
    const bool updatesWereDisabled = testAttribute(Qt::WA_UpdatesDisabled);
    setAttribute(Qt::WA_UpdatesDisabled, true);
    setText(newText);
    setAttribute(Qt::WA_UpdatesDisabled, updatesWereDisabled);
    const int needed = WidestOfItsShape(newText) + FBeyondText;
    if (needed > width()) {
        setFixedWidth(needed);
        update();
        return;
    }
    update(ChangedPart(oldText, newText));
}

// From the first character the two texts differ in to the label's right edge, or to the last one
// where only digits differ and no glyph moves. Where the text is not laid out from the left on one
// line, the whole label.
QRect TFigureLabel::ChangedPart(const QString &oldText, const QString &newText) {
    const Qt::Alignment horizontal =
        QStyle::visualAlignment(layoutDirection(), alignment()) &
        (Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter | Qt::AlignJustify);
    if (horizontal != Qt::AlignLeft || wordWrap() || oldText.isRightToLeft() ||
        newText.isRightToLeft())
        return rect();
    qsizetype same = 0;
    while (same < oldText.size() && same < newText.size() && oldText[same] == newText[same])
        ++same;
    // Drawn from its shape's glyphs, a text whose digits alone change keeps every other glyph
    // where it was: only the changed ones are repainted, " CET (UTC+1)" after a new second not.
    if (FGlyphs.DrawsShapeOf(oldText) && FGlyphs.DrawsShapeOf(newText)) {
        qsizetype end = newText.size();
        while (end > same && oldText[end - 1] == newText[end - 1])
            --end;
        const auto [from, to] = FGlyphs.InkColumns(same, end);
        return QRect(QPoint(std::max(0, from), 0), QPoint(std::min(width(), to) - 1, height() - 1));
    }
    // The unchanged start measured low: every digit in it the font's narrowest, so that no text
    // of that shape ends before it, less what the first changed glyph, old or new, reaches left
    // of its place and a pixel of antialiasing. The start's shape stays the same for ten seconds
    // and more, and is measured only when it changes.
    if (FNarrowestDigit.isNull()) FindDigitWidths();
    const int startWidth = FStartLeast.Of(fontMetrics(), newText.left(same), FNarrowestDigit);
    const int inset = contentsRect().left() + margin(); // as DrawPlainLabelText places it
    int reachesLeft = 0;
    for (const QString *text : {&oldText, &newText})
        if (same < text->size())
            reachesLeft = std::min(reachesLeft, fontMetrics().leftBearing(text->at(same)));
    const int from = std::max(0, inset + startWidth + reachesLeft - 2);
    return QRect(from, 0, width() - from, height());
}

// The font's widest and narrowest digits, by their advance.
void TFigureLabel::FindDigitWidths() {
    FWidestDigit = FNarrowestDigit = u'0';
    for (char16_t digit = u'1'; digit <= u'9'; ++digit) {
        const int advance = fontMetrics().horizontalAdvance(QChar(digit));
        if (advance > fontMetrics().horizontalAdvance(FWidestDigit)) FWidestDigit = QChar(digit);
        if (advance < fontMetrics().horizontalAdvance(FNarrowestDigit))
            FNarrowestDigit = QChar(digit);
    }
}

// Measuring a text shapes it anew, which costs as much as drawing it; a shape is measured again
// only when the last text had another.
int TFigureLabel::TShapeWidth::Of(const QFontMetrics &metrics, const QString &text, QChar digit) {
    const QString shape = DigitsMadeInto(text, digit);
    if (shape != Shape) {
        Shape = shape;
        Width = metrics.horizontalAdvance(shape);
    }
    return Width;
}

// The text measured by its shape with every digit the font's widest, which no text of that shape
// outgrows.
int TFigureLabel::WidestOfItsShape(const QString &text) {
    if (FWidestDigit.isNull()) FindDigitWidths();
    return FWidest.Of(fontMetrics(), text, FWidestDigit);
}

void TFigureLabel::changeEvent(QEvent *event) {
    if (event->type() == QEvent::FontChange) {
        FWidestDigit = FNarrowestDigit = QChar();
        FWidest = {};
        FStartLeast = {};
        FGlyphs.Forget();
    }
    QLabel::changeEvent(event);
}

void TFigureLabel::CopyText() const {
    QGuiApplication::clipboard()->setText(text());
}

// Drawn from the glyphs of its text's shape where it can be, which draws the same pixels as a
// plain label without shaping the text anew each second; otherwise as a plain label.
void TFigureLabel::paintEvent(QPaintEvent *event) {
    QPainter painter(this);
    drawFrame(&painter);
    const QColor ink = palette().color(foregroundRole());
    painter.setPen(ink);
    FDrewFromGlyphs =
        isEnabled() && FGlyphs.Draw(painter, font(), this, PlainLabelTextBox(*this),
                                    PlainLabelTextFlags(*this), text(), event->rect());
    if (!FDrewFromGlyphs) DrawPlainLabelText(*this, painter, ink);
}
