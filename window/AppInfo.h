#pragma once

// The program's name, version and contact address, as the window's caption shows them.

#include "BuildInfo.h" // kProgramVersion, kContactAddress

#include <QString>

constexpr const char *kProgramName = "DCF77 Monitor";
// Also the name of the desktop entry and of the icon under which the program is installed.
constexpr const char *kDesktopName = "dcf77-monitor";
constexpr const char *kAppIconResource = ":/window/dcf77-monitor.svg";

// The version of the build, from the project's version.
QString ProgramVersion();

// Name, version and address, joined by "  -  ".
QString MainFormCaption();
