#pragma once

// A main window on fake services: decoders get the fake serial component and poll timer of
// tests/fakes, and the system's serial devices are whatever the test puts in SystemPorts.

#include "FakeSerial.h"
#include "uDCF77Form.h"

#include <QStringList>

#include <memory>

struct TFormFixture {
    explicit TFormFixture(QStringList systemPorts = {});
    TFormFixture(const TFormFixture &) = delete;
    TFormFixture &operator=(const TFormFixture &) = delete;

    // Shows the window and waits until it is the active one, as after the program's start.
    void ShowActive();
    // Picks an item of the port box as the user does: opens the list, moves to it, presses Enter.
    void ChoosePort(const QString &item);
    QStringList PortItems() const;

    template <class T = QWidget> T *Control(const char *name) const {
        return Form->findChild<T *>(QString::fromLatin1(name));
    }

    TFakePlatform Fake;
    QStringList SystemPorts;
    std::unique_ptr<TMainForm> Form;
};
