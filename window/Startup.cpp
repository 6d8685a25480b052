#include "Startup.h"

#include "AppInfo.h"
#include "DesignFonts.h"

#include <QApplication>
#include <QIcon>
#include <QStyleFactory>

void PrepareApplication() {
    QApplication::setApplicationName(kProgramName);
    QApplication::setApplicationVersion(ProgramVersion());
    QApplication::setDesktopFileName(kDesktopName);
    QApplication::setWindowIcon(QIcon(kAppIconResource));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    InstallFontSubstitutions();
}
