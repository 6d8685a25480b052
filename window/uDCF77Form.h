#pragma once

// TMainForm: the program's one window. It shows what the decoder reports and owns the decoder in
// use, if any; it never changes the decoder's state. What it asks of the system (the decoder's
// serial ports and timers, the list of serial devices, the date, time and zone, setting the
// clock) comes in through TMainFormServices, so tests run it against fakes.

#include "ClockPolicy.h"
#include "ClockRequest.h"
#include "Colors.h"
#include "Dcf77Link.h"
#include "MainFormControls.h"
#include "ReceptionForm.h"
#include "StationSetting.h"
#include "uDCF77.h"

#include <QDateTime>
#include <QLocale>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QKeyEvent;
class QTimer;
class TThreadWake;

// The tag of ResetTimer while the display is at rest: the sequence counts down from it.
constexpr int kResetTagAtRest = 60;

struct TMainFormServices {
    TDcf77Platform Platform;
    // Device paths of the serial ports the system has now, in any order.
    std::function<QStringList()> ListSerialPorts;
    // The GPIO lines the system has now, as SystemGpioLines() gives them; unset: none.
    std::function<QStringList()> ListGpioLines;
    // The computer's date and time now, in its own time zone: its offset from UTC is the one in
    // force at that moment, standard or daylight time.
    std::function<QDateTime()> Now = SystemNow;
    // The formats of the computer's date and time.
    QLocale Locale = QLocale::system();
    // Asks for the computer's clock to be set; the answer may come later and on another thread.
    // Left empty, the clock is never set.
    TClockSetter SetClock;
    // What the user should know of the device behind a port that opened (a USB adapter that
    // passes line changes late), shown as the port status's hint; empty for nothing.
    std::function<std::string(const std::string &devicePath)> PortHint = SystemPortHint;
    // The program's settings, where the reception window's station is kept across runs.
    std::function<std::unique_ptr<QSettings>()> OpenSettings = SystemSettings;

    static QDateTime SystemNow();
    static std::string SystemPortHint(const std::string &devicePath);
};

class TMainForm : public QWidget, public TMainFormControls {
    Q_OBJECT

public:
    explicit TMainForm(TMainFormServices services, QWidget *parent = nullptr);
    ~TMainForm() override;

    // Steps the display back to rest after a frame; its tag counts the steps, 60 at rest.
    QTimer *ResetTimer = nullptr;
    int ResetTimerTag = kResetTagAtRest;

    // The decoder in use, or null.
    const TDcf77Link *Dcf77() const { return FDcf77.get(); }

    // Opens the reception window (the context menu's "Reception...", Ctrl+R), or brings it to
    // the front; it is made anew each time and goes when closed.
    void ShowReception();
    TReceptionForm *Reception() const { return FReception; }
    // The station the time lock beside the decoder reads (and the simulated receiver plays),
    // chosen in the reception window; the exact decoder and this window read DCF77 whatever it is.
    TStationId Station() const { return FStation; }

    // Handlers, named as the design binds them to the window's events.
    void FormCreate();
    void FormClose();
    // True when the key is discarded: the port box takes no typing.
    bool cbPortKeyPress(QKeyEvent *event);
    void cbUpdateSystemClick();
    void cbPortChange();
    void ResetTimerTimer();

    // The decoder's events.
    void ShowPortStatus(const std::string &AText);
    void ShowModemLines(std::uint8_t ALines);
    void ShowData(const TDcf77Rec &AData);

signals:
    // A frame event has been shown. Nothing in the window listens; the program's test hook does.
    void DataShown();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ConnectHandlers();
    void CentreOnScreen();

    // The live display of one frame event.
    void ShowFrameEvent(const TDcf77FrameEvent &AEvent);
    void ShowNewBit(const TDcf77Rec &AData);
    void ShowBitColor(int AIndex, TColor AColor);
    void ShowSystemDateTime();
    void StartResetSequence();

    // The port and what went wrong with it.
    void ShowPortError(const std::string &error);
    void WatchPortError();

    // The decoded date and time, and the clock.
    void ShowDateTime(const TDcf77DataRec &AEntryZero);
    void NoteFrameComplete();
    void SetClockAtEntryZero(const TDcf77DataRec &AEntryZero);
    void ShowClockOutcome(const TClockSetResult &result);
    void ShowUpdateSystemHint();
    // lPortStatus as it reads while no clock refusal is shown.
    void ShowPortStatusWithoutRefusal();
    void ChooseStation(TStationId station);

    TMainFormServices FServices;
    QString FLongTimeFormat;
    std::unique_ptr<TDcf77Link> FDcf77;
    // Brings the decoder's events over from its poll thread.
    TThreadWake *FDecoderWake = nullptr;
    QPointer<TReceptionForm> FReception;
    TStationId FStation = TStationId::Dcf77;
    QString FStationProblem; // why the saved station was not taken or not kept; empty if it was
    // The decoder's event being shown, while ShowData runs for one: what the decoder knew then.
    // Null for a record that the window makes itself.
    const TDcf77FrameEvent *FShownEvent = nullptr;

    std::uint8_t FLinesShown = 0; // the line indicators lit now
    std::string FPortErrorShown;  // the decoder's error text last shown, empty for none
    TClockPolicy FClockPolicy;    // for the decoder in use
    // The decoder's signal is made from the computer's own clock (the simulated receiver).
    bool FSignalFromOwnClock = false;
    // The latest outcome of setting the clock that was shown: empty text for success, the
    // refusal otherwise; none before the first attempt with this decoder.
    std::optional<std::string> FClockOutcome;
    // Counts the changes (port, "System auto update" unchecked) after which an answer to an
    // earlier request is no longer news and is not shown.
    unsigned FClockRequestEpoch = 0;
};
