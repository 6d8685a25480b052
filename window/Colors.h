#pragma once

// Colours of the window as the design gives them: 24-bit values 0xBBGGRR, blue in the high byte
// and red in the low byte. They stay in that encoding everywhere in the window's tables and are
// turned into QColor in exactly one place, ColorFromBgr().

#include <QColor>

#include <cstdint>

class QWidget;

using TColor = std::uint32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;

// The colours of the bit legend's boxes.
constexpr TColor clStartOfMinute = 0xAAFFAA; // light green
constexpr TColor clDataBox = 0xF2D3B7;       // light blue
constexpr TColor clStartOfTime = 0xC9E0C9;   // grey green
constexpr TColor clParity = 0xAAFFFF;        // light yellow
constexpr TColor clEndOfMinute = 0xAAC6FF;   // light orange

// "System auto update" while checked.
constexpr TColor clAutoUpdateOn = 0x75BAFF; // orange

QColor ColorFromBgr(TColor bgr);

// Text colour of a label, check box or text area.
void SetFontColor(QWidget *widget, TColor color);
// Fills the widget's background; controls without one show their parent through.
void SetBackgroundColor(QWidget *widget, TColor color);
