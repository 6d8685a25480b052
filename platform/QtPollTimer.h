#pragma once

// The decoder's polling timer as a QTimer of the owner's thread: its handler runs from the event
// loop, never at the same time as the owner's code.

#include "PollTimer.h"

#include <QTimer>

class TQtPollTimer : public TPollTimer {
public:
    TQtPollTimer();

    void SetInterval(int ms) override { FTimer.setInterval(ms); }
    int Interval() const override { return FTimer.interval(); }
    void SetEnabled(bool enabled) override;
    bool Enabled() const override { return FEnabled; }
    void SetName(const std::string &name) override;
    std::string Name() const override { return FTimer.objectName().toStdString(); }

    const QTimer &Timer() const { return FTimer; }

private:
    void Fire();

    QTimer FTimer;
    bool FEnabled = false;
    bool FInHandler = false;
};
