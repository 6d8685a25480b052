#pragma once

// What the window shows, as one JSON object of control name to text: the changing labels and the
// two logs. The program writes one per frame event when asked to trace (a test hook), so that a
// test of the whole program can follow a minute as the user would have seen it.

#include <QJsonObject>

struct TMainFormControls;

QJsonObject DisplaySnapshot(const TMainFormControls &controls);
