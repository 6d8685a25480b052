#include "FigureGlyphs.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Characters that a left-to-right line lays out in their own order, one glyph each as far as the
// text itself goes: no controls, no halves of a pair, nothing of a right-to-left script.
bool LaidOutInOrder(QChar c) {
    if (c.unicode() < 0x20 || c.isSurrogate()) return false;
    switch (c.direction()) {
    case QChar::DirL:
    case QChar::DirEN:
    case QChar::DirES:
    case QChar::DirET:
    case QChar::DirCS:
    case QChar::DirWS:
    case QChar::DirON: return true;
    default: return false;
    }
}

// Some slack beyond a glyph's outline for the antialiasing, the hinting and the rounding of
// places.
constexpr qreal kInkSlack = 2;

} // namespace

QString DigitsMadeInto(const QString &text, QChar digit) {
    QString shape = text;
    for (QChar &c : shape)
        if (IsFigureDigit(c)) c = digit;
    return shape;
}

void TFigureGlyphs::Forget() {
    FShape.clear();
    FLaidOut = false;
    FRun = {};
    FPairs.clear();
}

bool TFigureGlyphs::Draw(QPainter &painter, const QFont &font, QPaintDevice *device,
                         const QRect &box, int flags, const QString &text, const QRect &exposed) {
    const QString shape = DigitsMadeInto(text, u'0');
    // On another screen the font's metrics and hinting may be others.
    const bool sameScreen =
        device->logicalDpiY() == FDpi && device->devicePixelRatioF() == FPixelRatio;
    if (!sameScreen) FPairs.clear();
    if (shape != FShape || box != FBox || flags != FFlags || !sameScreen) {
        FShape = shape;
        FBox = box;
        FFlags = flags;
        FDpi = device->logicalDpiY();
        FPixelRatio = device->devicePixelRatioF();
        FLaidOut = LayOut(font, device, box, flags, text);
    }
    if (!FLaidOut) return false;

    // The glyphs whose ink may reach into the exposed part, with the digits of this text.
    const QList<quint32> glyphs = FRun.glyphIndexes();
    const QList<QPointF> places = FRun.positions();
    const qreal left = exposed.left() - FOrigin.x(), right = exposed.right() + 1 - FOrigin.x();
    QList<quint32> shown;
    QList<QPointF> shownPlaces;
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        if (FInk[i].second < left || FInk[i].first > right) continue;
        shown.append(IsFigureDigit(text[i]) ? FDigitGlyphs[text[i].unicode() - u'0'] : glyphs[i]);
        shownPlaces.append(places[i]);
    }
    QGlyphRun run;
    run.setRawFont(FRun.rawFont());
    run.setGlyphIndexes(shown);
    run.setPositions(shownPlaces);
    painter.drawGlyphRun(FOrigin, run);
    return true;
}

bool TFigureGlyphs::DrawsShapeOf(const QString &text) const {
    return FLaidOut && DigitsMadeInto(text, u'0') == FShape;
}

std::pair<int, int> TFigureGlyphs::InkColumns(qsizetype from, qsizetype to) const {
    qreal left = std::numeric_limits<qreal>::max(), right = std::numeric_limits<qreal>::lowest();
    for (qsizetype i = from; i < to; ++i) {
        left = std::min(left, FInk[i].first);
        right = std::max(right, FInk[i].second);
    }
    return {static_cast<int>(std::floor(FOrigin.x() + left)),
            static_cast<int>(std::ceil(FOrigin.x() + right))};
}

// Lays the text out as drawText would and keeps its glyphs, where every text of its shape has
// its glyphs in the same places.
bool TFigureGlyphs::LayOut(const QFont &font, QPaintDevice *device, const QRect &box, int flags,
                           const QString &text) {
    // Flags of a visual alignment: AlignAbsolute is set, left means left.
    const int horizontal =
        flags & (Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter | Qt::AlignJustify);
    if (horizontal != Qt::AlignLeft ||
        (flags &
         (Qt::TextWordWrap | Qt::TextWrapAnywhere | Qt::TextShowMnemonic | Qt::TextExpandTabs)) ||
        text.isEmpty() || !std::all_of(text.begin(), text.end(), LaidOutInOrder))
        return false;

    QTextLayout layout(text, font, device);
    QTextOption option;
    option.setWrapMode(QTextOption::ManualWrap);
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (layout.lineCount() != 1 || runs.size() != 1 || runs[0].glyphIndexes().size() != text.size())
        return false; // another font for some characters, or glyphs that stand for several
    FRun = runs[0];
    FDigitGlyphs = FRun.rawFont().glyphIndexesForString("0123456789");
    if (!DigitsKeepTheirPlaces(font, device, text)) return false;

    FOrigin = QFontMetricsF(font, device).boundingRect(QRectF(box), flags, text).topLeft();
    FindInk(text);
    return true;
}

// Where each glyph may leave ink, from its place: a digit's place as far as any digit's ink.
void TFigureGlyphs::FindInk(const QString &text) {
    const QRawFont font = FRun.rawFont();
    QRectF anyDigit;
    for (quint32 digit : FDigitGlyphs)
        anyDigit |= font.boundingRect(digit);
    const QList<quint32> glyphs = FRun.glyphIndexes();
    const QList<QPointF> places = FRun.positions();
    FInk.clear();
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        const QRectF ink = IsFigureDigit(text[i]) ? anyDigit : font.boundingRect(glyphs[i]);
        FInk.append(
            {places[i].x() + ink.left() - kInkSlack, places[i].x() + ink.right() + kInkSlack});
    }
}

// Whether any digit may stand in any digit's place without moving a glyph: the font's digits
// share one advance, the shaper drew each as the font maps it, and no digit kerns with its
// neighbours, whichever digits they are.
bool TFigureGlyphs::DigitsKeepTheirPlaces(const QFont &font, QPaintDevice *device,
                                          const QString &text) {
    if (FDigitGlyphs.size() != 10 || FDigitGlyphs.contains(0u)) return false;
    const QFontMetricsF metrics(font, device);
    const qreal advance = metrics.horizontalAdvance(u'0');
    for (char16_t digit = u'1'; digit <= u'9'; ++digit)
        if (metrics.horizontalAdvance(QChar(digit)) != advance) return false;
    const QList<quint32> glyphs = FRun.glyphIndexes();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!IsFigureDigit(text[i])) continue;
        if (glyphs[i] != FDigitGlyphs[text[i].unicode() - u'0']) return false;
        for (char16_t digit = u'0'; digit <= u'9'; ++digit) {
            if (i > 0 &&
                !PairKernFree(font, device, IsFigureDigit(text[i - 1]) ? u'0' : text[i - 1],
                              QChar(digit)))
                return false;
            if (i + 1 < text.size() && !IsFigureDigit(text[i + 1]) &&
                !PairKernFree(font, device, QChar(digit), text[i + 1]))
                return false;
        }
    }
    return true;
}

// Two characters set side by side as far apart as their advances: the shaper moves neither.
bool TFigureGlyphs::PairKernFree(const QFont &font, QPaintDevice *device, QChar left, QChar right) {
    // A digit beside a digit is checked for every pair of digits at once.
    const bool digits = IsFigureDigit(left) && IsFigureDigit(right);
    const QString key = digits ? QStringLiteral("00") : QString(left) + right;
    const auto known = FPairs.constFind(key);
    if (known != FPairs.constEnd()) return *known;
    const QFontMetricsF metrics(font, device);
    const auto apart = [&metrics](QChar l, QChar r) {
        return metrics.horizontalAdvance(QString(l) + r) ==
               metrics.horizontalAdvance(l) + metrics.horizontalAdvance(r);
    };
    bool free = digits || apart(left, right);
    for (char16_t a = u'0'; digits && free && a <= u'9'; ++a)
        for (char16_t b = u'0'; free && b <= u'9'; ++b)
            free = apart(QChar(a), QChar(b));
    FPairs.insert(key, free);
    return free;
}
