#include "DisplaySnapshot.h"

#include "MainFormControls.h"

#include <QLabel>
#include <QPlainTextEdit>

namespace {

using C = TMainFormControls;

struct TShownLabel {
    const char *name;
    QLabel *C::*label;
};

const TShownLabel kShownLabels[] = {
    {"lPortStatus", &C::lPortStatus},
    {"lSignalType", &C::lSignalType},
    {"lData", &C::lData},
    {"lReceivingDatas", &C::lReceivingDatas},
    {"lDataNbr", &C::lDataNbr},
    {"lPulseWidth", &C::lPulseWidth},
    {"lDigitalData", &C::lDigitalData},
    {"lDayOfWeek", &C::lDayOfWeek},
    {"lDay", &C::lDay},
    {"lMonth", &C::lMonth},
    {"lYear", &C::lYear},
    {"lMonthStr", &C::lMonthStr},
    {"lHour", &C::lHour},
    {"lMinute", &C::lMinute},
    {"lSecond", &C::lSecond},
    {"lSysDate", &C::lSysDate},
    {"lSysTime", &C::lSysTime},
    {"lTimeZone", &C::lTimeZone},
};

} // namespace

QJsonObject DisplaySnapshot(const TMainFormControls &controls) {
    QJsonObject shown;
    for (const TShownLabel &entry : kShownLabels)
        shown.insert(QLatin1String(entry.name), (controls.*entry.label)->text());
    shown.insert(QLatin1String("mDataInfo1"), controls.mDataInfo1->toPlainText());
    shown.insert(QLatin1String("mDataInfo2"), controls.mDataInfo2->toPlainText());
    return shown;
}
