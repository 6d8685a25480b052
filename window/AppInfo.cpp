#include "AppInfo.h"

#include <QStringList>

QString ProgramVersion() {
    return QString::fromLatin1(kProgramVersion);
}

QString MainFormCaption() {
    return QStringList{kProgramName, ProgramVersion(), kContactAddress}.join(
        QStringLiteral("  -  "));
}
