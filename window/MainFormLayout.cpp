#include "MainFormLayout.h"

#include "ColorLabel.h"
#include "DesignFonts.h"
#include "ElidingLabel.h"
#include "GroupBox.h"
#include "PortComboBox.h"
#include "Shape.h"
#include "SvgPicture.h"

#include <QCheckBox>
#include <QFontMetricsF>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRect>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

struct TFontSpec {
    const char *face;
    int pixelHeight;
    bool bold;
    // A character cell of this many pixels instead of the face's own advance; 0 keeps the face's.
    int cellWidth = 0;
};

constexpr TFontSpec kFormFont{kFormFace, 11, true};
constexpr TFontSpec kPortBoxFont{kFormFace, 11, false};
constexpr TFontSpec kBoxCaptionFont{kFormFace, 14, true};
// The bit string's symbols stand under the position marks only in the design's 7-pixel cells;
// the stand-in face advances 6.6 pixels at this height.
constexpr int kBitStringCell = 7;
constexpr TFontSpec kBitStringFont{kFixedFace, 11, true, kBitStringCell};
// 60 symbols and 59 separators.
constexpr int kBitStringCells = 119;
constexpr int kBitStringLeft = 20;
// The boxes of the legend's right column begin here; the full bit string reaches over them.
constexpr int kRightColumnLeft = 840;
// The widest the bit string's label is without reaching over the right column.
constexpr int kBitStringRestCells = (kRightColumnLeft - kBitStringLeft) / kBitStringCell;
constexpr TFontSpec kHeadingFont{kHeadingFace, 16, true};
constexpr TFontSpec kDateFont{kLargeFace, 48, true};
constexpr TFontSpec kNameFont{kLargeFace, 37, true};
constexpr TFontSpec kSystemFont{kLargeFace, 21, true};
// The system's proportional face at 13 pixels; the form's face stands in for it here.
constexpr TFontSpec kLogFont{kFormFace, 13, false};

QFont FontOf(const TFontSpec &item) {
    QFont font = DesignFont(item.face, item.pixelHeight, item.bold);
    if (item.cellWidth > 0) {
        const qreal advance = QFontMetricsF(font).horizontalAdvance(QLatin1Char('0'));
        font.setLetterSpacing(QFont::AbsoluteSpacing, item.cellWidth - advance);
    }
    return font;
}

struct TLabelSpec {
    const char *name;
    QLabel *TMainFormControls::*field; // null for captions that no code changes
    // A width or height of 0 is taken from the caption, as a label that sizes itself to its text.
    // Labels whose text changes get the room their longest text needs.
    QRect rect;
    const char *caption;
    TFontSpec font = kFormFont;
    std::optional<TColor> background = std::nullopt;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
    const char *hint = nullptr;
    // Draws a text too long for its place cut, with the whole text as its tooltip.
    bool elides = false;
};

using C = TMainFormControls;
constexpr Qt::Alignment kCentred = Qt::AlignCenter;
// From the labels' top to the lower edge of Bevel1 (kBevel1Rect), which they must leave visible.
constexpr int kSystemLabelHeight = 28;

const TLabelSpec kLabels[] = {
    // Top row.
    {"Label1", nullptr, {10, 13, 0, 0}, "Serial port :"},
    {"lPortStatus",
     &C::lPortStatus,
     {173, 14, 124, 0},
     "NOP",
     kFormFont,
     std::nullopt,
     Qt::AlignLeft | Qt::AlignTop,
     nullptr,
     true},
    {"lCTS", &C::lCTS, {298, 14, 0, 0}, " CTS ", kFormFont, clSilver},
    {"Label64", nullptr, {333, 13, 0, 0}, "-"},
    {"lDSR", &C::lDSR, {341, 14, 0, 0}, " DSR ", kFormFont, clSilver},
    {"Label65", nullptr, {378, 13, 0, 0}, "-"},
    {"lCARRIER", &C::lCARRIER, {386, 14, 0, 0}, " CARRIER ", kFormFont, clSilver},
    {"Label66", nullptr, {453, 13, 0, 0}, "-"},
    {"lRING", &C::lRING, {461, 14, 0, 0}, " RING ", kFormFont, clSilver},
    {"Label2", nullptr, {528, 14, 0, 0}, "Signal active is"},
    {"lSignalType", &C::lSignalType, {620, 14, 100, 0}, "negative"},
    {"Label57", nullptr, {721, 15, 0, 0}, "Data"},
    {"lData", &C::lData, {753, 15, 15, 13}, "-", kFormFont, clSilver, kCentred},
    {"lReceivingDatas",
     &C::lReceivingDatas,
     {772, 15, 49, 13},
     "NOP",
     kFormFont,
     clSilver,
     kCentred},
    {"Label55", nullptr, {848, 15, 0, 0}, "Current data number"},
    {"lDataNbr", &C::lDataNbr, {967, 15, 22, 13}, "--", kFormFont, clSilver, kCentred},
    {"Label56", nullptr, {1015, 15, 0, 0}, "Pulse width [ms]"},
    {"lPulseWidth", &C::lPulseWidth, {1111, 15, 29, 13}, "---", kFormFont, clSilver, kCentred},

    // Bit string: its place when full; it reaches over the right column only when its text
    // does (ShowBitString).
    {"lDigitalData",
     &C::lDigitalData,
     {kBitStringLeft, 543, kBitStringCells *kBitStringCell, 0},
     "",
     kBitStringFont},

    // Date and time.
    {"Label49", nullptr, {20, 570, 0, 0}, "Day of week (1..7)", kHeadingFont},
    {"Label51", nullptr, {227, 570, 0, 0}, "Date (dd/mm/yyyy) & Text of month", kHeadingFont},
    {"Label54", nullptr, {530, 570, 0, 0}, "Time (hh:mm:ss)", kHeadingFont},
    {"lDayOfWeek", &C::lDayOfWeek, {20, 600, 207, 0}, "---------", kNameFont},
    {"lDay", &C::lDay, {227, 590, 50, 0}, "--", kDateFont},
    {"Label33", nullptr, {277, 590, 0, 0}, "/", kDateFont},
    {"lMonth", &C::lMonth, {297, 590, 50, 0}, "--", kDateFont},
    {"Label50", nullptr, {347, 590, 0, 0}, "/", kDateFont},
    {"lYear", &C::lYear, {367, 590, 100, 0}, "----", kDateFont},
    // The font is taller than the box; centred, the descenders stay inside it.
    {"lMonthStr",
     &C::lMonthStr,
     {227, 640, 201, 41},
     "---------",
     kNameFont,
     std::nullopt,
     Qt::AlignLeft | Qt::AlignVCenter},
    {"lHour", &C::lHour, {530, 590, 50, 0}, "--", kDateFont},
    {"Label3", nullptr, {580, 590, 0, 0}, ":", kDateFont},
    {"lMinute", &C::lMinute, {600, 590, 50, 0}, "--", kDateFont},
    {"Label28", nullptr, {650, 590, 0, 0}, ":", kDateFont},
    {"lSecond", &C::lSecond, {670, 590, 50, 0}, "--", kDateFont},

    // System date, time and zone, on Bevel1 and inside its edges.
    {"lSysDate",
     &C::lSysDate,
     {530, 653, 119, kSystemLabelHeight},
     "",
     kSystemFont,
     std::nullopt,
     Qt::AlignLeft | Qt::AlignTop,
     "System date"},
    {"lSysTime",
     &C::lSysTime,
     {649, 653, 91, kSystemLabelHeight},
     "",
     kSystemFont,
     std::nullopt,
     Qt::AlignLeft | Qt::AlignTop,
     "System time"},
    {"lTimeZone",
     &C::lTimeZone,
     {740, 653, 79, kSystemLabelHeight},
     "",
     kSystemFont,
     std::nullopt,
     Qt::AlignLeft | Qt::AlignTop,
     "Universal Time Coordinated"},

    // Log headings.
    {"Label61", nullptr, {1159, 45, 0, 0}, "   N      D    [ms]"},
    {"Label62", nullptr, {1269, 45, 0, 0}, "   N      D    [ms]"},
};

// The bit legend: one box per group of bits of the time code.
struct TBoxSpec {
    const char *name;
    QRect rect;
    const char *caption;
    TColor color;
    int firstBit, lastBit;
};

const TBoxSpec kBoxes[kGroupBoxCount] = {
    {"GroupBox1", {10, 40, 491, 41}, "Start of minute", clStartOfMinute, 0, 0},
    {"GroupBox2",
     {10, 90, 491, 301},
     "Reserved (Meteotime weather and civil defense warning system)",
     clDataBox,
     1,
     14},
    {"GroupBox3", {10, 400, 491, 121}, "Flags", clDataBox, 15, 19},
    {"GroupBox4", {520, 40, 301, 41}, "Start", clStartOfTime, 20, 20},
    {"GroupBox5", {520, 90, 301, 161}, "Encoded minutes time", clDataBox, 21, 27},
    {"GroupBox6", {520, 260, 301, 41}, "Even parity", clParity, 28, 28},
    {"GroupBox7", {520, 310, 301, 141}, "Encoded hours time", clDataBox, 29, 34},
    {"GroupBox8", {520, 460, 301, 41}, "Even parity", clParity, 35, 35},
    {"GroupBox9", {840, 40, 301, 141}, "Encoded day of month", clDataBox, 36, 41},
    {"GroupBox10", {840, 190, 301, 81}, "Encoded day of week", clDataBox, 42, 44},
    {"GroupBox11", {840, 280, 301, 121}, "Encoded month number", clDataBox, 45, 49},
    {"GroupBox12", {840, 410, 301, 181}, "Encoded year within century", clDataBox, 50, 57},
    {"GroupBox13", {840, 600, 301, 41}, "Even parity", clParity, 58, 58},
    {"GroupBox14", {840, 650, 301, 41}, "End of minute", clEndOfMinute, 59, 59},
};

// Rows inside a box: the bit label at the left, its explanation beside it.
constexpr int kBitLabelLeft = 12;
constexpr int kExplanationLeft = 43;
constexpr int kFirstRowTop = 20;
constexpr int kRowPitch = 20;
// The reserved bits' labels carry their box colour themselves; the others show the box through.
constexpr int kLastFilledBitLabel = 14;

struct TBitRow {
    int bit;
    const char *explanation;
};

const TBitRow kBitRows[] = {
    {0, "M Start of minute, always 0"},
    {15, "R Call bit: Abnormal transmitter operation. Previously: backup antenna in use."},
    {16, "A1 Summer time announcement. Set during hour before change."},
    {17, "Z1 Set to 1 when CEST is in effect."},
    {18, "Z2 Set to 1 when CET is in effect."},
    {19, "A2 Leap second announcement. Set during hour before leap second."},
    {20, "S Start of encoded time and date, always 1"},
    {21, "1 Minutes"},
    {22, "2 Minutes"},
    {23, "4 Minutes"},
    {24, "8 Minutes"},
    {25, "10 Minutes"},
    {26, "20 Minutes"},
    {27, "40 Minutes"},
    {28, "P1 Even parity over minute bits 21 to 28"},
    {29, "1 Hours"},
    {30, "2 Hours"},
    {31, "4 Hours"},
    {32, "8 Hours"},
    {33, "10 Hours"},
    {34, "20 Hours"},
    {35, "P2 Even parity over hour bits 29 to 35"},
    {36, "1 Day of month"},
    {37, "2 Day of month"},
    {38, "4 Day of month"},
    {39, "8 Day of month"},
    {40, "10 Day of month"},
    {41, "20 Day of month"},
    {42, "1 Day of week. Monday=1, Sunday=7."},
    {43, "2 Day of week. Monday=1, Sunday=7."},
    {44, "4 Day of week. Monday=1, Sunday=7."},
    {45, "1 Month number. January=1, December=12"},
    {46, "2 Month number. January=1, December=12"},
    {47, "4 Month number. January=1, December=12"},
    {48, "8 Month number. January=1, December=12"},
    {49, "10 Month number. January=1, December=12"},
    {50, "1 Year within century, 00-99"},
    {51, "2 Year within century, 00-99"},
    {52, "4 Year within century, 00-99"},
    {53, "8 Year within century, 00-99"},
    {54, "10 Year within century, 00-99"},
    {55, "20 Year within century, 00-99"},
    {56, "40 Year within century, 00-99"},
    {57, "80 Year within century, 00-99"},
    {58, "P3 Even parity over date bits 36 to 58"},
    {59, "0 Minute mark: no amplitude modulation."},
};

// The reserved bits have no explanations; this text stands in their box instead.
constexpr QRect kMemo1Rect{70, 120, 381, 61};
constexpr const char *kMemo1Text = "Civil warning bits, provided by the Federal Office of Civil "
                                   "protection\nand Disaster Relief.\n\nAlso contains weather "
                                   "broadcasts.";

// Position marks above the bit string, one per fifth second.
constexpr int kPositionMarkTop = 530;
constexpr int kPositionMarkLefts[kPositionMarkCount] = {20,  90,  156, 226, 296, 366,
                                                        435, 506, 576, 646, 716, 786};

struct TLogSpec {
    const char *name;
    QPlainTextEdit *TMainFormControls::*field;
    QRect rect;
};

const TLogSpec kLogs[] = {
    {"mDataInfo1", &C::mDataInfo1, {1160, 60, 101, 631}},
    {"mDataInfo2", &C::mDataInfo2, {1270, 60, 101, 631}},
};

constexpr QRect kPortBoxRect{73, 10, 71, 21};
constexpr int kPortBoxVisibleItems = 11;
constexpr QRect kComShapeRect{151, 12, 16, 16};
constexpr QRect kUpdateSystemRect{1169, 13, 142, 17};
constexpr QRect kImage1Rect{733, 598, 91, 41};
constexpr QSize kImage1PictureSize{88, 40};
constexpr QRect kBevel1Rect{520, 649, 300, 34};

QLabel *NewLabel(QWidget *parent, const QString &name, const QString &caption,
                 const TFontSpec &font, bool elides = false) {
    QLabel *label = elides ? static_cast<QLabel *>(new TElidingLabel(caption, parent))
                           : new TColorLabel(caption, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setFont(FontOf(font));
    return label;
}

// A label sizes itself to its caption where the design gives no size. Glyphs that reach past
// their advance (the slash of the large face) widen it on their side, the text keeping its place,
// so that none is cut off. Its size is the one QLabel gives a line of plain text, taken from the
// same measure: laying each of some two hundred captions out once more for a size hint was a good
// part of the window's start-up.
void Place(QLabel *label, QRect rect) {
    const QString text = label->text();
    if (text.isEmpty() || text.contains(QLatin1Char('\n'))) {
        if (rect.width() == 0) rect.setWidth(label->sizeHint().width());
        if (rect.height() == 0) rect.setHeight(label->sizeHint().height());
        label->setGeometry(rect);
        return;
    }
    // The rectangle QLabel's size hint takes, before it is rounded out to whole pixels.
    const QFontMetricsF metrics(label->font());
    const QRectF laidOut = metrics.boundingRect(QRectF(0, 0, 2000, 2000), Qt::AlignLeft, text);
    if (rect.width() == 0) {
        const QRectF ink = metrics.tightBoundingRect(text);
        const int left = std::max(0, static_cast<int>(std::ceil(-ink.left())));
        const int right = std::max(0, static_cast<int>(std::ceil(ink.right() - laidOut.width())));
        label->setContentsMargins(left, 0, right, 0);
        rect.moveLeft(rect.left() - left);
        rect.setWidth(left + laidOut.toAlignedRect().width() + right);
    }
    if (rect.height() == 0) rect.setHeight(laidOut.toAlignedRect().height());
    label->setGeometry(rect);
}

void BuildLabels(QWidget *form, TMainFormControls &controls) {
    for (const TLabelSpec &item : kLabels) {
        QLabel *label = NewLabel(form, item.name, item.caption, item.font, item.elides);
        label->setAlignment(item.alignment);
        if (item.background) SetBackgroundColor(label, *item.background);
        if (item.hint) label->setToolTip(item.hint);
        Place(label, item.rect);
        if (item.field) controls.*item.field = label;
    }
}

QPlainTextEdit *NewTextArea(QWidget *parent, const char *name, QRect rect, const QFont &font) {
    auto *area = new QPlainTextEdit(parent);
    area->setObjectName(name);
    area->setGeometry(rect);
    area->setFont(font);
    area->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return area;
}

QPlainTextEdit *BuildMemo1(QGroupBox *box, TColor color) {
    QPlainTextEdit *memo = NewTextArea(box, "Memo1", kMemo1Rect, FontOf(kFormFont));
    memo->setFrameShape(QFrame::NoFrame);
    memo->document()->setDocumentMargin(1);
    memo->setTabChangesFocus(true);
    SetBackgroundColor(memo, color);
    memo->setPlainText(kMemo1Text);
    return memo;
}

void BuildBitRow(QGroupBox *box, const TBoxSpec &item, int bit, TMainFormControls &controls) {
    const int top = kFirstRowTop + (bit - item.firstBit) * kRowPitch;
    const QString number = QStringLiteral("%1").arg(bit, 2, 10, QLatin1Char('0'));
    QLabel *label =
        NewLabel(box, QStringLiteral("l") + number, QStringLiteral(":") + number, kFormFont);
    Place(label, {kBitLabelLeft, top, 0, 0});
    if (bit <= kLastFilledBitLabel) SetBackgroundColor(label, item.color);
    controls.BitLabels[bit] = label;
}

void BuildExplanation(QGroupBox *box, const TBoxSpec &item, const TBitRow &row) {
    const int top = kFirstRowTop + (row.bit - item.firstBit) * kRowPitch;
    QLabel *label =
        NewLabel(box, QStringLiteral("lExplanation%1").arg(row.bit, 2, 10, QLatin1Char('0')),
                 row.explanation, kFormFont);
    Place(label, {kExplanationLeft, top, 0, 0});
}

void BuildLegend(QWidget *form, TMainFormControls &controls) {
    for (int b = 0; b < kGroupBoxCount; ++b) {
        const TBoxSpec &item = kBoxes[b];
        auto *box = new TGroupBox(item.caption, form);
        box->setObjectName(item.name);
        box->setGeometry(item.rect);
        box->setFont(FontOf(kBoxCaptionFont));
        SetBackgroundColor(box, item.color);
        controls.GroupBoxes[b] = box;
        for (int bit = item.firstBit; bit <= item.lastBit; ++bit)
            BuildBitRow(box, item, bit, controls);
        for (const TBitRow &row : kBitRows)
            if (row.bit >= item.firstBit && row.bit <= item.lastBit)
                BuildExplanation(box, item, row);
    }
    controls.Memo1 = BuildMemo1(controls.GroupBoxes[1], kBoxes[1].color);
}

void BuildPositionMarks(QWidget *form, TMainFormControls &controls) {
    for (int k = 0; k < kPositionMarkCount; ++k) {
        const int second = k * kPositionMarkStep;
        QLabel *mark = NewLabel(form, QStringLiteral("lPos%1").arg(second), QString::number(second),
                                kBitStringFont);
        SetFontColor(mark, clMaroon);
        Place(mark, {kPositionMarkLefts[k], kPositionMarkTop, 0, 0});
        mark->hide();
        controls.PositionMarks[k] = mark;
    }
}

void BuildPortBox(QWidget *form, TMainFormControls &controls) {
    auto *box = new TPortComboBox(form);
    box->setObjectName("cbPort");
    box->setGeometry(kPortBoxRect);
    box->setFont(FontOf(kPortBoxFont));
    box->setFocusPolicy(Qt::ClickFocus); // not in the tab order
    box->setMaxVisibleItems(kPortBoxVisibleItems);
    // A text field that shows the choice but takes no edits: the port is picked from the list.
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setCompleter(nullptr);
    box->lineEdit()->setReadOnly(true);
    controls.cbPort = box;
}

void BuildIndicators(QWidget *form, TMainFormControls &controls) {
    auto *shape = new TShape(form);
    shape->setObjectName("ComShape");
    shape->setGeometry(kComShapeRect);
    shape->SetBrushColor(clGray);
    controls.ComShape = shape;

    auto *check = new QCheckBox("System auto update", form);
    check->setObjectName("cbUpdateSystem");
    check->setGeometry(kUpdateSystemRect);
    check->setFont(FontOf(kFormFont));
    check->setToolTip(kUpdateSystemHint);
    SetBackgroundColor(check, clSilver);
    controls.cbUpdateSystem = check;
}

void BuildPictureAndBevel(QWidget *form, TMainFormControls &controls) {
    auto *picture = new TSvgPicture(":/window/Image1.svg", kImage1PictureSize, form);
    picture->setObjectName("Image1");
    picture->setGeometry(kImage1Rect);
    controls.Image1 = picture;

    auto *bevel = new QFrame(form);
    bevel->setObjectName("Bevel1");
    bevel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    bevel->setLineWidth(1);
    bevel->setGeometry(kBevel1Rect);
    controls.Bevel1 = bevel;
}

void BuildLogs(QWidget *form, TMainFormControls &controls) {
    for (const TLogSpec &item : kLogs) {
        QPlainTextEdit *log = NewTextArea(form, item.name, item.rect, FontOf(kLogFont));
        log->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        log->setReadOnly(true);
        log->setFocusPolicy(Qt::ClickFocus); // not in the tab order
        log->document()->setDocumentMargin(2);
        SetBackgroundColor(log, clSilver);
        controls.*item.field = log;
    }
}

// A label that paints its own background is repainted alone when its text changes; one that
// lets the form show through also repaints the form, and every box and label under it. Only a
// label that covers nothing another control draws may do so, since its background would hide it:
// a bare frame that fills nothing draws only its edges, so a label inside them (Bevel1's) may.
QRegion DrawnArea(const QWidget *widget) {
    const QRegion whole(widget->geometry());
    const bool bareFrame = widget->metaObject() == &QFrame::staticMetaObject;
    if (!bareFrame || widget->autoFillBackground()) return whole;
    return whole.subtracted(QRegion(widget->contentsRect().translated(widget->pos())));
}

bool CoversAnotherControl(const QWidget *widget) {
    for (const QObject *child : widget->parent()->children()) {
        const auto *sibling = qobject_cast<const QWidget *>(child);
        if (sibling && sibling != widget && DrawnArea(sibling).intersects(widget->geometry()))
            return true;
    }
    return false;
}

void PaintChangingLabelsOpaque(TMainFormControls &controls) {
    for (const TLabelSpec &item : kLabels) {
        QLabel *label = item.field ? controls.*item.field : nullptr;
        if (label && !label->autoFillBackground() && !CoversAnotherControl(label))
            label->setAutoFillBackground(true);
    }
}

} // namespace

void BuildMainFormControls(QWidget *form, TMainFormControls &controls) {
    form->setFont(FontOf(kFormFont));
    // Creation order is stacking order: the bevel lies under the labels placed on it, and the
    // legend comes first so that Memo1 leads the tab order.
    BuildLegend(form, controls);
    BuildPictureAndBevel(form, controls);
    BuildLabels(form, controls);
    BuildPositionMarks(form, controls);
    BuildPortBox(form, controls);
    BuildIndicators(form, controls);
    BuildLogs(form, controls);
    PaintChangingLabelsOpaque(controls);
}

// The full bit string reaches over GroupBox12. A label as wide as its place would repaint that
// box and the labels in it with every new symbol, so it reaches there only when its text (and a
// cell more for the ink of the last glyph) does, in the minute's last seconds. Short of that it
// keeps the width that covers nothing else: resizing a label makes Qt work out again what each
// control of the form covers, which cost more than repainting the form under a wider label.
void ShowBitString(QLabel *label, const QString &bits) {
    const int cells = std::min(kBitStringCells, static_cast<int>(bits.size()) + 1);
    const int width = std::max(cells, kBitStringRestCells) * kBitStringCell;
    label->setText(bits);
    // Even a resize to the same size has Qt work that out again.
    if (label->width() != width) label->resize(width, label->height());
}

TColor BitBoxColor(int second) {
    for (const TBoxSpec &box : kBoxes)
        if (second >= box.firstBit && second <= box.lastBit) return box.color;
    return kBoxes[kGroupBoxCount - 1].color;
}
