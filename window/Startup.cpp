/*
 * Sets process-wide state in two steps: the environment before the QApplication exists, then the
 * application's own settings before its widgets do.
 */
#include "Startup.h"

#include "AppInfo.h"
#include "DesignFonts.h"
#include "SvgPicture.h"

#include <QApplication>
#include <QIcon>
#include <QStyleFactory>

void PrepareDisplayConnection() {
    // A value already present is kept, even 0 or an empty one.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
}

void PrepareApplication() {
    QApplication::setApplicationName(kProgramName);
    QApplication::setApplicationVersion(ProgramVersion());
    QApplication::setDesktopFileName(kDesktopName);
    QApplication::setWindowIcon(IconFromSvg(kAppIconResource));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    InstallFontSubstitutions();
}
