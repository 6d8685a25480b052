#pragma once

// TMainForm: the program's one window. It shows what the decoder reports and owns the decoder in
// use, if any; it never changes the decoder's state. What it asks of the system (the decoder's
// serial ports and timers, the list of serial devices) comes in through TMainFormServices, so
// tests run it against fakes.

#include "MainFormControls.h"
#include "uDCF77.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QKeyEvent;
class QTimer;

struct TMainFormServices {
    TDcf77Platform Platform;
    // Device paths of the serial ports the system has now, in any order.
    std::function<QStringList()> ListSerialPorts;
};

class TMainForm : public QWidget, public TMainFormControls {
    Q_OBJECT

public:
    explicit TMainForm(TMainFormServices services, QWidget *parent = nullptr);
    ~TMainForm() override;

    // Steps the display back to rest after a frame; its tag counts the steps, 60 at rest.
    QTimer *ResetTimer = nullptr;
    int ResetTimerTag = 60;

    // The decoder in use, or null.
    const TDcf77Obj *Dcf77() const { return FDcf77.get(); }

    // Handlers, named as the design binds them to the window's events.
    void FormCreate();
    void FormClose();
    // True when the key is discarded: the port box takes no typing.
    bool cbPortKeyPress(QKeyEvent *event);
    void cbUpdateSystemClick();
    void cbPortChange();

    // Receives the decoder's status texts.
    void ShowPortStatus(const std::string &AText);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ConnectHandlers();
    void CentreOnScreen();

    TMainFormServices FServices;
    std::unique_ptr<TDcf77Obj> FDcf77;
};
