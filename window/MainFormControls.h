#pragma once

// The controls of the main window that its code reads or changes, under the names of the design.
// Captions that no code changes (Label1, the explanations, ...) are built but not kept here; tests
// find every control by its object name, which is its design name.

#include <array>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class TPortComboBox;
class TShape;
class TSvgPicture;

constexpr int kGroupBoxCount = 14;
constexpr int kPositionMarkCount = 12; // lPos0, lPos5, ... lPos55
constexpr int kPositionMarkStep = 5;

struct TMainFormControls {
    // Top row.
    TPortComboBox *cbPort = nullptr;
    TShape *ComShape = nullptr;
    QLabel *lPortStatus = nullptr;
    QLabel *lCTS = nullptr;
    QLabel *lDSR = nullptr;
    QLabel *lCARRIER = nullptr;
    QLabel *lRING = nullptr;
    QLabel *lSignalType = nullptr;
    QLabel *lData = nullptr;
    QLabel *lReceivingDatas = nullptr;
    QLabel *lDataNbr = nullptr;
    QLabel *lPulseWidth = nullptr;
    QCheckBox *cbUpdateSystem = nullptr;

    // Bit legend: GroupBoxes[0] is GroupBox1, BitLabels[n] is the label of second n (l00 to l59).
    std::array<QGroupBox *, kGroupBoxCount> GroupBoxes{};
    std::array<QLabel *, 60> BitLabels{};
    QPlainTextEdit *Memo1 = nullptr;

    // Bit string row: PositionMarks[k] is the mark of second 5 k (lPos0 to lPos55).
    QLabel *lDigitalData = nullptr;
    std::array<QLabel *, kPositionMarkCount> PositionMarks{};

    // Date and time.
    QLabel *lDayOfWeek = nullptr;
    QLabel *lDay = nullptr;
    QLabel *lMonth = nullptr;
    QLabel *lYear = nullptr;
    QLabel *lMonthStr = nullptr;
    QLabel *lHour = nullptr;
    QLabel *lMinute = nullptr;
    QLabel *lSecond = nullptr;
    TSvgPicture *Image1 = nullptr;

    // System date, time and zone.
    QFrame *Bevel1 = nullptr;
    QLabel *lSysDate = nullptr;
    QLabel *lSysTime = nullptr;
    QLabel *lTimeZone = nullptr;

    // Logs of seconds 0 to 29 and 30 to 59.
    QPlainTextEdit *mDataInfo1 = nullptr;
    QPlainTextEdit *mDataInfo2 = nullptr;

    QGroupBox *GroupBox1() const { return GroupBoxes[0]; }
    QLabel *BitLabel(int second) const { return BitLabels.at(second); }
    // The mark of a second that is a multiple of 5.
    QLabel *PositionMark(int second) const { return PositionMarks.at(second / kPositionMarkStep); }
};
