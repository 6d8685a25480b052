#include "AppInfo.h"

#include <QStringList>

QString ProgramVersion() {
    return QStringLiteral(DCF77_MONITOR_VERSION);
}

QString MainFormCaption() {
    return QStringList{kProgramName, ProgramVersion(), kContactAddress}.join(
        QStringLiteral("  -  "));
}
