// The port box on the real serial component, opened on the preloaded fake modem-line device:
// the receiver is powered while its port is chosen, released with "Not used", and a port that
// is refused or unplugged shows the reason. Polling steps stay in fake time.

#include "Dcf77Platform.h"
#include "DisplayChecks.h"
#include "FakeModemDevice.h"
#include "FormFixture.h"
#include "Shape.h"
#include "TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

bool Logged(const TFakeModemDevice &device, const std::string &event) {
    const std::vector<std::string> events = device.Events();
    return std::find(events.begin(), events.end(), event) != events.end();
}

struct TDeviceForm {
    TFakeModemDevice Device;
    TFormFixture Form{QStringList{QString::fromStdString(Device.Path())},
                      QLocale(QLocale::English, QLocale::UnitedKingdom),
                      SystemDcf77Platform().NewSerial};
    QString Path() const { return QString::fromStdString(Device.Path()); }
};

} // namespace

class PortDeviceTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(TFakeModemDevice::Loaded(), "run with the fake preloaded"); }

    void ChosenDeviceIsPoweredAndReleasedAgain() {
        TDeviceForm d;
        TFormFixture &f = d.Form;
        f.ShowActive();
        f.ChoosePort(d.Path());
        QCOMPARE(f.Form->lPortStatus->text(), "Connected...");
        QCOMPARE(f.Form->ComShape->BrushColor(), clLime);
        QVERIFY(Logged(d.Device, "RTS 1 crtscts=0"));
        QVERIFY(Logged(d.Device, "DTR 1 crtscts=0"));

        f.ChoosePort("Not used");
        QCOMPARE(f.Form->lPortStatus->text(), "Close " + d.Path());
        QCOMPARE(f.Form->ComShape->BrushColor(), clGray);
        QCOMPARE(d.Device.Events().back(), "close");
    }

    void RefusedDeviceShowsWhy_data() {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("reason");
        QTest::newRow("permission") << "EACCES"
                                    << ": permission denied - add the user to the dialout group";
        QTest::newRow("busy") << "EBUSY"
                              << ": busy";
        QTest::newRow("gone") << "ENOENT"
                              << ": no such port";
    }
    void RefusedDeviceShowsWhy() {
        QFETCH(QString, error);
        QFETCH(QString, reason);
        TDeviceForm d;
        TFormFixture &f = d.Form;
        d.Device.FailOpenWith(error.toStdString());
        f.ShowActive();
        f.ChoosePort(d.Path());
        QCOMPARE(f.Form->lPortStatus->text(), d.Path() + reason);
        QCOMPARE(f.Form->ComShape->BrushColor(), clRed);
        QVERIFY(f.Form->Dcf77() != nullptr);
        f.ChoosePort("Not used");
        QCOMPARE(f.Form->ComShape->BrushColor(), clGray);
    }

    void UnpluggedDeviceShowsItIsGone() {
        TDeviceForm d;
        TFormFixture &f = d.Form;
        d.Device.ArmVanishing();
        f.ShowActive();
        f.ChoosePort(d.Path());
        QCOMPARE(f.Form->ComShape->BrushColor(), clLime);
        d.Device.Vanish();
        const QSignalSpy shown(f.Form.get(), &TMainForm::DataShown);
        for (int step = 0; step < 400 && shown.isEmpty(); ++step) {
            f.Fake.Now += 5;
            f.Fake.Timer->Fire();
        }
        QCOMPARE(f.Form->lReceivingDatas->text(), "NOK");
        QCOMPARE(f.Form->lPortStatus->text(), d.Path() + ": device gone");
        QCOMPARE(f.Form->ComShape->BrushColor(), clRed);
    }

    // A USB adapter that holds line changes back (its latency timer above 1 ms) is named in the
    // port status's hint while its port is in use; 1 ms, or no such setting, gives no hint.
    void LateUsbAdapterIsNamedInThePortStatusHint_data() {
        QTest::addColumn<QString>("latencyTimer");
        QTest::addColumn<QString>("hint");
        QTest::newRow("FTDI's default") << "16"
                                        << "latency timer is 16 ms";
        QTest::newRow("lowered by the udev rule") << "1"
                                                  << "";
        QTest::newRow("no such setting") << ""
                                         << "";
    }
    void LateUsbAdapterIsNamedInThePortStatusHint() {
        QFETCH(QString, latencyTimer);
        QFETCH(QString, hint);
        TDeviceForm d;
        TFormFixture &f = d.Form;
        QTemporaryDir sysfs;
        const QString name = d.Path().section('/', -1);
        const QString folder = sysfs.filePath("bus/usb-serial/devices/" + name);
        if (!latencyTimer.isEmpty()) {
            QVERIFY(QDir().mkpath(folder));
            QFile setting(folder + "/latency_timer");
            QVERIFY(setting.open(QIODevice::WriteOnly));
            setting.write(latencyTimer.toLatin1() + "\n");
        }
        f.SysfsRoot = sysfs.path().toStdString();
        f.ShowActive();
        f.ChoosePort(d.Path());
        QCOMPARE(f.Form->lPortStatus->text(), "Connected...");
        if (hint.isEmpty())
            QCOMPARE(f.Form->lPortStatus->toolTip(), QString());
        else
            QVERIFY2(
                f.Form->lPortStatus->toolTip().contains(d.Path() + ": the USB adapter's " + hint),
                qPrintable(f.Form->lPortStatus->toolTip()));
        f.ChoosePort("Not used");
        QCOMPARE(f.Form->lPortStatus->toolTip(), QString());
    }
};

REGISTER_TEST(PortDeviceTest);
#include "PortDeviceTest.moc"
