#include "uDCF77Form.h"

#include "AppInfo.h"
#include "Colors.h"
#include "Dcf77Platform.h"
#include "MainFormLayout.h"
#include "PortComboBox.h"
#include "PortDevicePath.h"
#include "PortList.h"
#include "ReceptionForm.h"
#include "ScreenPlacement.h"
#include "Shape.h"
#include "SvgPicture.h"
#include "SystemTimeText.h"
#include "ThreadWake.h"
#include "UsbLatencyTimer.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTimeZone>
#include <QTimer>

namespace {

constexpr int kResetIntervalMs = 5;
constexpr const char *kConnectedText = "Connected...";

void SetBold(QWidget *widget) {
    QFont font = widget->font();
    font.setBold(true);
    widget->setFont(font);
}

} // namespace

std::string TMainFormServices::SystemPortHint(const std::string &devicePath) {
    return UsbLatencyHint(devicePath);
}

QDateTime TMainFormServices::SystemNow() {
    return QDateTime::currentDateTimeUtc().toTimeZone(QTimeZone::systemTimeZone());
}

TMainForm::TMainForm(TMainFormServices services, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      FServices(std::move(services)), FLongTimeFormat(LongTimeFormatWithoutZone(FServices.Locale)) {
    setObjectName("MainForm");
    setWindowTitle(MainFormCaption());
    const QIcon appIcon = QApplication::windowIcon();
    setWindowIcon(appIcon.isNull() ? IconFromSvg(kAppIconResource) : appIcon);
    setFixedSize(kClientSize);
    BuildMainFormControls(this, *this);

    ResetTimer = new QTimer(this);
    ResetTimer->setObjectName("ResetTimer");
    FDecoderWake = new TThreadWake(
        [this] {
            if (FDcf77) FDcf77->Deliver();
            if (FReception) FReception->RefreshIfDue();
        },
        this);

    cbPort->ListItems = [this] {
        return PortListItems(FServices.ListSerialPorts ? FServices.ListSerialPorts()
                                                       : QStringList{},
                             QString::fromLatin1(kSimulatedPortName),
                             FServices.ListGpioLines ? FServices.ListGpioLines() : QStringList{});
    };
    cbPort->RefreshItems();

    if (FServices.OpenSettings) {
        const TSavedStation saved = SavedStation(*FServices.OpenSettings());
        FStation = saved.Station;
        FStationProblem = saved.Problem;
    }

    ConnectHandlers();
    FormCreate();
    // Memo1 leads the tab order; it takes the focus as soon as the window is active.
    Memo1->setFocus();
    CentreOnScreen();
}

TMainForm::~TMainForm() {
    // The clock setter may still be answering from its own thread; it is done with this window
    // before the window goes.
    FServices.SetClock = nullptr;
    // The decoder's last status texts still arrive while it goes, so it goes before the labels.
    FDcf77.reset();
}

void TMainForm::ConnectHandlers() {
    cbPort->installEventFilter(this);
    cbPort->lineEdit()->installEventFilter(this);
    // activated, not currentIndexChanged: only the user's choices change the port.
    connect(cbPort, &QComboBox::activated, this, [this] { cbPortChange(); });
    connect(cbUpdateSystem, &QCheckBox::clicked, this, [this] { cbUpdateSystemClick(); });
    connect(ResetTimer, &QTimer::timeout, this, [this] { ResetTimerTimer(); });

    // A context menu and a shortcut: the window's designed layout has no room for a button.
    auto *reception = new QAction(QString::fromUtf8("Reception\u2026"), this);
    reception->setObjectName("aReception");
    reception->setShortcut(QKeySequence("Ctrl+R"));
    connect(reception, &QAction::triggered, this, [this] { ShowReception(); });
    addAction(reception);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

void TMainForm::ShowReception() {
    if (!FReception) {
        FReception = new TReceptionForm(
            [this]() -> std::optional<TReceptionFigures> {
                if (!FDcf77) return std::nullopt;
                return FDcf77->ReceptionFigures();
            },
            this);
        FReception->setAttribute(Qt::WA_DeleteOnClose);
        FReception->OnStartAfresh = [this] {
            if (FDcf77) FDcf77->StartReceptionAfresh();
        };
        FReception->SetStation(FStation);
        if (!FStationProblem.isEmpty()) FReception->ShowStationProblem(FStationProblem);
        FReception->OnStationChosen = [this](TStationId station) { ChooseStation(station); };
    }
    FReception->show();
    FReception->raise();
    FReception->activateWindow();
}

// The lock beside the decoder in use turns to the station at once, and the simulated receiver
// plays it; the choice is kept for the next run.
void TMainForm::ChooseStation(TStationId station) {
    FStation = station;
    if (FDcf77) FDcf77->SetStation(station);
    FStationProblem.clear();
    if (FServices.OpenSettings) FStationProblem = SaveStation(*FServices.OpenSettings(), station);
    if (FReception && !FStationProblem.isEmpty()) FReception->ShowStationProblem(FStationProblem);
}

void TMainForm::CentreOnScreen() {
    // move() places the frame, title bar included, where a window's position is asked for.
    if (const QScreen *display = screen())
        move(PlaceOnScreen(size(), display->availableGeometry()).topLeft());
}

void TMainForm::FormCreate() {
    ResetTimer->stop();
    ResetTimer->setInterval(kResetIntervalMs);
    ResetTimerTag = kResetTagAtRest;

    cbPort->setCurrentIndex(0);

    lPortStatus->setText("NOP");
    SetFontColor(lPortStatus, clBlack);
    SetBold(lPortStatus);
    lSignalType->setText("negative");
    SetFontColor(lSignalType, clBlack);
    lReceivingDatas->setText("NOP");
    SetFontColor(lReceivingDatas, clBlack);

    SetBackgroundColor(lData, clSilver);
    lData->setText("-");
    SetFontColor(lData, clBlack);

    lDataNbr->setText("--");
    SetFontColor(lDataNbr, clBlack);
    SetBold(lDataNbr);
    lPulseWidth->setText("---");
    SetFontColor(lPulseWidth, clBlack);
    SetBold(lPulseWidth);

    ShowBitString(lDigitalData, {});
    for (QLabel *mark : PositionMarks)
        mark->hide();
}

void TMainForm::FormClose() {
    FDcf77.reset();
}

void TMainForm::closeEvent(QCloseEvent *event) {
    FormClose();
    event->accept();
}

bool TMainForm::cbPortKeyPress(QKeyEvent *event) {
    const QString text = event->text();
    return event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete ||
           (!text.isEmpty() && text.front().isPrint());
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyPress && (watched == cbPort || watched == cbPort->lineEdit()))
        return cbPortKeyPress(static_cast<QKeyEvent *>(event));
    return QWidget::eventFilter(watched, event);
}

// Unchecked, the box asks for nothing more: an earlier refusal, or an answer still on its way, is
// no longer news. Checked again, the next refusal is shown afresh.
void TMainForm::cbUpdateSystemClick() {
    SetBackgroundColor(cbUpdateSystem, cbUpdateSystem->isChecked() ? clAutoUpdateOn : clSilver);
    if (!cbUpdateSystem->isChecked()) {
        ++FClockRequestEpoch;
        if (FClockOutcome && !FClockOutcome->empty() &&
            lPortStatus->text() == QString::fromStdString(*FClockOutcome))
            ShowPortStatusWithoutRefusal();
        FClockOutcome.reset();
        ShowUpdateSystemHint();
    }
    GroupBox1()->setFocus();
}

// The port that could not be opened is reported as such, not as connected: the decoder runs on
// all the same and reports the missing signal, and the user sees why there is none.
void TMainForm::cbPortChange() {
    // What the decoder reported before this choice is shown before it.
    if (FDcf77) FDcf77->Deliver();
    lPortStatus->setToolTip({});
    if (cbPort->currentIndex() == 0) {
        TDcf77Rec dropped;
        dropped.Status = StatusLost;
        ShowData(dropped);
        FDcf77.reset();
        FSignalFromOwnClock = false;
        FClockOutcome.reset();
        ++FClockRequestEpoch;
        ComShape->SetBrushColor(clGray);
    } else {
        FDcf77.reset();
        const std::string port = cbPort->currentText().toStdString();
        FDcf77 = std::make_unique<TDcf77Link>(
            port, true, FServices.Platform, [wake = FDecoderWake] { wake->Post(); }, SystemUnixMs,
            FStation);
        FDcf77->OnPortStatus = [this](const std::string &text) { ShowPortStatus(text); };
        FDcf77->OnModemLines = [this](std::uint8_t lines) { ShowModemLines(lines); };
        FDcf77->OnData = [this](const TDcf77FrameEvent &event) { ShowFrameEvent(event); };
        FClockPolicy = TClockPolicy{};
        FClockOutcome.reset();
        ++FClockRequestEpoch;
        FPortErrorShown.clear();
        FSignalFromOwnClock = port == kSimulatedPortName;
        if (FDcf77->PortOpen()) {
            lPortStatus->setText(kConnectedText);
            if (!FSignalFromOwnClock && FServices.PortHint)
                lPortStatus->setToolTip(
                    QString::fromStdString(FServices.PortHint(DevicePathForPort(port))));
            ComShape->SetBrushColor(clLime);
        } else {
            const std::string &error = FDcf77->OpenError();
            ShowPortError(error.empty() ? port + ": not opened" : error);
        }
    }
    ShowUpdateSystemHint();
    GroupBox1()->setFocus();
}

void TMainForm::ShowPortStatus(const std::string &AText) {
    lPortStatus->setText(QString::fromStdString(AText));
}

void TMainForm::ShowPortError(const std::string &error) {
    FPortErrorShown = error;
    lPortStatus->setText(QString::fromStdString(error));
    ComShape->SetBrushColor(clRed);
}

// A port can also fail while in use (an adapter pulled out). Checked with every frame event,
// which come at least every 850 ms while a decoder runs, and shown once.
void TMainForm::WatchPortError() {
    if (!FShownEvent) return;
    const std::string &error = FShownEvent->PortError;
    if (!error.empty() && error != FPortErrorShown) ShowPortError(error);
}

// A refusal is shown where the user looks, once for each change of outcome; the program goes on
// and tries again at the next minute that qualifies.
void TMainForm::ShowClockOutcome(const TClockSetResult &result) {
    const std::string outcome =
        result.Ok ? std::string() : (result.Error.empty() ? "clock not set" : result.Error);
    if (FClockOutcome == outcome) return;
    FClockOutcome = outcome;
    if (result.Ok)
        ShowPortStatusWithoutRefusal();
    else
        lPortStatus->setText(QString::fromStdString(outcome));
    ShowUpdateSystemHint();
}

void TMainForm::ShowPortStatusWithoutRefusal() {
    lPortStatus->setText(FPortErrorShown.empty() ? QString::fromLatin1(kConnectedText)
                                                 : QString::fromStdString(FPortErrorShown));
}

void TMainForm::ShowUpdateSystemHint() {
    QString hint = QString::fromLatin1(kUpdateSystemHint);
    if (FSignalFromOwnClock)
        hint += u'\n' + QString::fromLatin1(kSimulatedClockHint);
    else if (FClockOutcome && !FClockOutcome->empty())
        hint += u'\n' + QString::fromStdString(*FClockOutcome);
    cbUpdateSystem->setToolTip(hint);
}
