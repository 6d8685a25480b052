#include "FormFixture.h"

#include "PortComboBox.h"
#include "UsbLatencyTimer.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QTest>
#include <QTimeZone>

TFormFixture::TFormFixture(QStringList systemPorts, QLocale locale, TNewSerial newSerial)
    : SystemPorts(std::move(systemPorts)),
      Now(QDate(2018, 7, 3), QTime(14, 35, 20), QTimeZone("Europe/Berlin")) {
    TMainFormServices &services = Services;
    services.Platform = Fake.Platform();
    if (newSerial) services.Platform.NewSerial = std::move(newSerial);
    services.ListSerialPorts = [this] { return SystemPorts; };
    services.ListGpioLines = [this] { return GpioLines; };
    services.Now = [this] { return Now; };
    services.Locale = std::move(locale);
    services.OpenSettings = [this] {
        return std::make_unique<QSettings>(SettingsFile(), QSettings::IniFormat);
    };
    services.PortHint = [this](const std::string &devicePath) {
        return UsbLatencyHint(devicePath, SysfsRoot);
    };
    services.SetClock = [this](const TClockRequest &request, TClockDone done) {
        if (ClockSetter) return ClockSetter(request, std::move(done));
        ClockRequests.push_back({request.UnixMs + (Fake.Now - request.AtTick), Fake.Now});
        done(ClockResult);
    };
    Form = std::make_unique<TMainForm>(Services);
}

void TFormFixture::MakeWindowAgain() {
    Form.reset();
    Form = std::make_unique<TMainForm>(Services);
}

void TFormFixture::ShowActive() {
    Form->show();
    Form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form.get()));
}

void TFormFixture::ChoosePort(const QString &item) {
    TPortComboBox *box = Form->cbPort;
    box->showPopup();
    QAbstractItemView *list = box->view();
    const int row = box->findText(item);
    QVERIFY2(row >= 0, qPrintable(item));
    list->setCurrentIndex(list->model()->index(row, 0));
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(box->currentText(), item);
}

QStringList TFormFixture::PortItems() const {
    QStringList items;
    for (int i = 0; i < Form->cbPort->count(); ++i)
        items.append(Form->cbPort->itemText(i));
    return items;
}

void TFormFixture::ClickUpdateSystem() {
    Form->cbUpdateSystem->click();
}
