#pragma once

// What the window tests read back from the controls: colours as drawn, log lines, frame records
// to feed the display.

#include "ColorLabel.h"
#include "Colors.h"
#include "Dcf77Records.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QStringList>

inline QColor FontColor(const QWidget *w) {
    if (const auto *label = qobject_cast<const TColorLabel *>(w)) return label->Ink();
    return w->palette().color(QPalette::WindowText);
}

// The colour the control is filled with, or an invalid colour when it shows its parent through.
inline QColor Background(const QWidget *w) {
    if (const auto *label = qobject_cast<const TColorLabel *>(w)) return label->Fill();
    return w->autoFillBackground() ? w->palette().color(QPalette::Window) : QColor();
}

inline QColor Bgr(TColor color) {
    return ColorFromBgr(color);
}

inline QStringList LogLines(const QPlainTextEdit *log) {
    const QString text = log->toPlainText();
    return text.isEmpty() ? QStringList{} : text.split(u'\n');
}

// A record as the decoder reports a new bit at second n.
inline TDcf77Rec NewBitRecord(int n, int valid, int value, std::uint32_t width, int restLevel = 0) {
    TDcf77Rec frame;
    frame.RestLevel = static_cast<std::uint8_t>(restLevel);
    frame.Status = StatusNewBit;
    frame.DataNbr = static_cast<std::uint8_t>(n);
    frame.Datas[n] = {width, static_cast<std::uint8_t>(valid), static_cast<std::uint8_t>(value)};
    return frame;
}

inline TDcf77Rec FrameEndRecord(int status, int restLevel = 0) {
    TDcf77Rec frame;
    frame.RestLevel = static_cast<std::uint8_t>(restLevel);
    frame.Status = static_cast<std::uint8_t>(status);
    return frame;
}
