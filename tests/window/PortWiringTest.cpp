// Choosing a port: a decoder whose events drive the display, the circle telling whether a port
// is in use, and a port that cannot be opened or goes away reported as such, not as connected.

#include "DisplayChecks.h"
#include "ElidingLabel.h"
#include "FormFixture.h"
#include "PortComboBox.h"
#include "Shape.h"
#include "TestRegistry.h"

#include <QAccessible>
#include <QApplication>
#include <QGroupBox>
#include <QHelpEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolTip>

namespace {

// Polling steps with the lines at rest until the decoder reports a frame event.
void RunUntilFrameEvent(TFakePlatform &fake, TMainForm &w) {
    const QSignalSpy shown(&w, &TMainForm::DataShown);
    for (int step = 0; step < 400 && shown.isEmpty(); ++step) {
        fake.Now += 5;
        fake.Timer->Fire();
    }
}

} // namespace

class PortWiringTest : public QObject {
    Q_OBJECT

private slots:
    void ChosenPortDrivesTheDisplay() {
        TFormFixture f;
        f.ShowActive();
        TMainForm &w = *f.Form;
        f.ChoosePort("COM3");
        QCOMPARE(w.lPortStatus->text(), "Connected...");
        QCOMPARE(w.ComShape->BrushColor(), clLime);
        QCOMPARE(QApplication::focusWidget(), w.GroupBox1());

        f.Fake.Serial->Mask = LineDSR;
        f.Fake.Timer->Fire();
        QCOMPARE(Background(w.lDSR), Bgr(clYellow));
        f.Fake.Serial->Mask = 0;
        RunUntilFrameEvent(f.Fake, w);
        QCOMPARE(w.lReceivingDatas->text(), "NOK");
        QCOMPARE(w.lSysTime->text(), "14:35:20");
    }

    // The old decoder's close texts are replaced within the same choice; the display stays for
    // the new decoder's events to take over.
    void AnotherPortReplacesTheDecoderAndKeepsTheDisplay() {
        TFormFixture f;
        f.ShowActive();
        TMainForm &w = *f.Form;
        f.ChoosePort("COM3");
        w.ShowData(NewBitRecord(21, 1, 1, 190));
        f.ChoosePort("COM5");
        QCOMPARE(f.Fake.Log.back(), "timer on");
        QVERIFY(std::find(f.Fake.Log.begin(), f.Fake.Log.end(), "open COM5") != f.Fake.Log.end());
        QCOMPARE(w.lPortStatus->text(), "Connected...");
        QCOMPARE(w.ComShape->BrushColor(), clLime);
        QCOMPARE(w.lData->text(), "1");
        QCOMPARE(w.lDigitalData->text(), "1");
        QVERIFY(!w.ResetTimer->isActive());
    }

    void NotUsedEndsTheFrameAndReleasesThePort() {
        TFormFixture f;
        f.ShowActive();
        TMainForm &w = *f.Form;
        f.ChoosePort("COM3");
        w.ShowData(NewBitRecord(21, 1, 1, 190, 1));
        f.ChoosePort("Not used");
        QVERIFY(w.Dcf77() == nullptr);
        QCOMPARE(w.lReceivingDatas->text(), "NOK");
        QCOMPARE(w.lSignalType->text(), "positive");
        QCOMPARE(w.lPortStatus->text(), "Close /dev/fake/COM3");
        QCOMPARE(w.ComShape->BrushColor(), clGray);
        QVERIFY(w.ResetTimer->isActive());
        QCOMPARE(QApplication::focusWidget(), w.GroupBox1());
    }

    void NotUsedWithoutADecoderOnlyRefreshesTheDisplay() {
        TFormFixture f;
        f.ShowActive();
        TMainForm &w = *f.Form;
        f.ChoosePort("COM1");
        f.ChoosePort("Not used");
        w.lPortStatus->setText("NOP");
        f.ChoosePort("Not used");
        QCOMPARE(w.lReceivingDatas->text(), "NOK");
        QCOMPARE(w.lSignalType->text(), "positive");
        QCOMPARE(w.lSysDate->text(), "03/07/2018");
        QCOMPARE(w.lTimeZone->text(), "UTC:+2");
        QCOMPARE(w.ComShape->BrushColor(), clGray);
        QCOMPARE(w.lPortStatus->text(), "NOP");
        QVERIFY(!w.ResetTimer->isActive());
    }

    // The decoder stays in use on a port that did not open, and reports the missing signal.
    void PortThatDoesNotOpenShowsWhyInRed() {
        TFormFixture f;
        f.ShowActive();
        TMainForm &w = *f.Form;
        f.Fake.PortsExist = false;
        f.ChoosePort("COM3");
        QVERIFY(w.Dcf77() != nullptr);
        QCOMPARE(w.lPortStatus->text(), "COM3: no such port");
        QCOMPARE(w.ComShape->BrushColor(), clRed);
        RunUntilFrameEvent(f.Fake, w);
        QCOMPARE(w.lReceivingDatas->text(), "NOK");
        QCOMPARE(w.lPortStatus->text(), "COM3: no such port");

        f.Fake.PortsExist = true;
        f.ChoosePort("COM5");
        QCOMPARE(w.lPortStatus->text(), "Connected...");
        QCOMPARE(w.ComShape->BrushColor(), clLime);
        f.ChoosePort("Not used");
        QCOMPARE(w.ComShape->BrushColor(), clGray);
    }

    // A port that fails while in use is reported at the next frame event, once.
    void PortThatFailsInUseShowsItsErrorOnce() {
        TFormFixture f;
        f.ShowActive();
        TMainForm &w = *f.Form;
        f.ChoosePort("COM3");
        RunUntilFrameEvent(f.Fake, w);
        QCOMPARE(w.lPortStatus->text(), "Connected...");
        f.Fake.Serial->Error = "COM3: device gone";
        RunUntilFrameEvent(f.Fake, w);
        QCOMPARE(w.lPortStatus->text(), "COM3: device gone");
        QCOMPARE(w.ComShape->BrushColor(), clRed);
        w.ShowPortStatus("Wait COM3");
        RunUntilFrameEvent(f.Fake, w);
        QCOMPARE(w.lPortStatus->text(), "Wait COM3");
        f.ChoosePort("COM3");
        QCOMPARE(w.lPortStatus->text(), "Connected...");
        QCOMPARE(w.ComShape->BrushColor(), clLime);
    }

    // The status line is narrow; a reason too long for it is cut in the middle, so that both the
    // port at its start and the reason at its end show, and is whole in its tooltip and to a
    // screen reader.
    void LongStatusIsCutInTheMiddleWithItsWholeTextAsTooltip() {
        TFormFixture f;
        f.ShowActive();
        auto *status = qobject_cast<TElidingLabel *>(f.Form->lPortStatus);
        QVERIFY(status);
        const char *const reasons[] = {
            "/dev/ttyUSB0: permission denied - add the user to the dialout group",
            "/dev/ttyUSB5: no such port",
            "/dev/ttyFAKE1: busy - held by dcf77d (PID 4242, user dcf77d; lock file "
            "/run/lock/LCK..ttyFAKE1)",
        };
        for (const char *text : reasons) {
            const QString reason = QString::fromLatin1(text);
            f.Form->ShowPortStatus(reason.toStdString());
            QCOMPARE(status->text(), reason);
            QVERIFY2(status->IsElided(), text);
            const QString shown = status->ShownText();
            QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
            // Its start names the port, its end the last of the reason.
            QVERIFY2(shown.startsWith(reason.left(5)), qPrintable(shown));
            QVERIFY2(shown.endsWith(reason.right(3)), qPrintable(shown));
            QVERIFY(status->fontMetrics().horizontalAdvance(shown) <=
                    status->contentsRect().width());
            const QPoint inside = status->rect().center();
            QHelpEvent help(QEvent::ToolTip, inside, status->mapToGlobal(inside));
            QApplication::sendEvent(status, &help);
            QCOMPARE(QToolTip::text(), reason);
            QCOMPARE(QAccessible::queryAccessibleInterface(status)->text(QAccessible::Name),
                     reason);
        }
        // The designed layout stays as it was.
        QCOMPARE(status->geometry().topLeft(), QPoint(173, 14));
        QCOMPARE(status->width(), 124);
        f.Form->ShowPortStatus("Close /dev/ttyUSB0");
        QVERIFY(!status->IsElided());
        QCOMPARE(status->ShownText(), "Close /dev/ttyUSB0");
    }
};

REGISTER_TEST(PortWiringTest);
#include "PortWiringTest.moc"
