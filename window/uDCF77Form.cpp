#include "uDCF77Form.h"

#include "AppInfo.h"
#include "Colors.h"
#include "Dcf77Platform.h"
#include "MainFormLayout.h"
#include "PortComboBox.h"
#include "PortList.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyle>
#include <QTimer>

namespace {

constexpr int kResetIntervalMs = 5;
constexpr int kResetTagAtRest = 60;

void SetBold(QWidget *widget) {
    QFont font = widget->font();
    font.setBold(true);
    widget->setFont(font);
}

} // namespace

TMainForm::TMainForm(TMainFormServices services, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      FServices(std::move(services)) {
    setObjectName("MainForm");
    setWindowTitle(MainFormCaption());
    setWindowIcon(QIcon(kAppIconResource));
    setFixedSize(kClientSize);
    BuildMainFormControls(this, *this);

    ResetTimer = new QTimer(this);
    ResetTimer->setObjectName("ResetTimer");

    cbPort->ListItems = [this] {
        return PortListItems(FServices.ListSerialPorts ? FServices.ListSerialPorts()
                                                       : QStringList{},
                             QString::fromLatin1(kSimulatedPortName));
    };
    cbPort->RefreshItems();

    ConnectHandlers();
    FormCreate();
    // Memo1 leads the tab order; it takes the focus as soon as the window is active.
    Memo1->setFocus();
    CentreOnScreen();
}

TMainForm::~TMainForm() {
    // The decoder's last status texts still arrive while it goes, so it goes before the labels.
    FDcf77.reset();
}

void TMainForm::ConnectHandlers() {
    cbPort->installEventFilter(this);
    cbPort->lineEdit()->installEventFilter(this);
    // activated, not currentIndexChanged: only the user's choices change the port.
    connect(cbPort, &QComboBox::activated, this, [this] { cbPortChange(); });
    connect(cbUpdateSystem, &QCheckBox::clicked, this, [this] { cbUpdateSystemClick(); });
}

void TMainForm::CentreOnScreen() {
    if (const QScreen *display = screen())
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(),
                                        display->availableGeometry()));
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

    lDigitalData->clear();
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

void TMainForm::cbUpdateSystemClick() {
    SetBackgroundColor(cbUpdateSystem, cbUpdateSystem->isChecked() ? clAutoUpdateOn : clSilver);
    GroupBox1()->setFocus();
}

void TMainForm::cbPortChange() {
    // The decoder's lifetime only; its display and the port indicator follow with the live view.
    FDcf77.reset();
    if (cbPort->currentIndex() > 0) {
        FDcf77 = std::make_unique<TDcf77Obj>(cbPort->currentText().toStdString(), true,
                                             FServices.Platform);
        FDcf77->OnPortStatus = [this](const std::string &text) { ShowPortStatus(text); };
    }
    GroupBox1()->setFocus();
}

void TMainForm::ShowPortStatus(const std::string &AText) {
    lPortStatus->setText(QString::fromStdString(AText));
}
