// The window with its decoder on a poll thread of its own, as the program runs it, on the
// preloaded fake modem-line device: the decoder's events come over through the window's event
// loop, and a choice of port still acts at once, close texts included.

#include "Dcf77Platform.h"
#include "DisplayChecks.h"
#include "FakeModemDevice.h"
#include "PortComboBox.h"
#include "Shape.h"
#include "TestRegistry.h"
#include "uDCF77Form.h"

#include <QSignalSpy>
#include <QTest>

namespace {

struct TThreadedForm {
    explicit TThreadedForm(const QString &port) {
        TMainFormServices services;
        services.Platform = SystemDcf77Platform({});
        services.ListSerialPorts = [port] { return QStringList{port}; };
        services.OpenSettings = {}; // DCF77, as always; the user's settings left alone
        Form = std::make_unique<TMainForm>(std::move(services));
    }
    void Choose(const QString &item) {
        Form->cbPort->RefreshItems();
        Form->cbPort->setCurrentIndex(Form->cbPort->findText(item));
        Form->cbPortChange();
    }
    std::unique_ptr<TMainForm> Form;
};

} // namespace

class DecoderThreadTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(TFakeModemDevice::Loaded(), "run with the fake preloaded"); }

    void EventsComeOverAndNotUsedReleasesThePortAtOnce() {
        TFakeModemDevice device;
        device.SetScript("0 0\n100 1\n");
        const QString path = QString::fromStdString(device.Path());
        TThreadedForm t(path);
        TMainForm &w = *t.Form;
        t.Choose(path);
        QCOMPARE(w.lPortStatus->text(), "Connected...");
        QCOMPARE(w.ComShape->BrushColor(), clLime);
        // No pulse since start-up: the first step gives the frame up; then CTS comes on.
        QTRY_COMPARE(w.lReceivingDatas->text(), "NOK");
        QTRY_COMPARE(Background(w.lCTS), Bgr(clYellow));

        const QSignalSpy shown(&w, &TMainForm::DataShown);
        t.Choose("Not used");
        QVERIFY(w.Dcf77() == nullptr);
        QCOMPARE(w.lPortStatus->text(), "Close " + path);
        QCOMPARE(w.ComShape->BrushColor(), clGray);
        QCOMPARE(device.Events().back(), "close");
        const int shownAtChoice = shown.count();
        QTest::qWait(50);
        QCOMPARE(shown.count(), shownAtChoice);
    }

    void PortThatDoesNotOpenIsShownAtOnce() {
        const QString path = QString::fromStdString(TFakeModemDevice::AbsentPath());
        TThreadedForm t(path);
        t.Choose(path);
        QCOMPARE(t.Form->lPortStatus->text(), path + ": no such port");
        QCOMPARE(t.Form->ComShape->BrushColor(), clRed);
    }
};

REGISTER_TEST(DecoderThreadTest);
#include "DecoderThreadTest.moc"
