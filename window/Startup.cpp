#include "Startup.h"

#include "AppInfo.h"
#include "DesignFonts.h"
#include "SvgPicture.h"

#include <QApplication>
#include <QIcon>
#include <QStyleFactory>

void PrepareApplication() {
    QApplication::setApplicationName(kProgramName);
    QApplication::setApplicationVersion(ProgramVersion());
    QApplication::setDesktopFileName(kDesktopName);
    QApplication::setWindowIcon(IconFromSvg(kAppIconResource));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    InstallFontSubstitutions();
}
