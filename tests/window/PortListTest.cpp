// The port box: the design's items first, then the system's other serial devices and GPIO
// lines, then the simulated receiver; read again at every opening of the list.

#include "PortList.h"
#include "ElidingLineEdit.h"
#include "FormFixture.h"
#include "PortComboBox.h"
#include "TestRegistry.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QHelpEvent>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

namespace {

const QStringList kDesignItems{"Not used", "COM1", "COM2", "COM3", "COM4", "COM5",
                               "COM6",     "COM7", "COM8", "COM9", "COM10"};
const QString kSimulated = "Simulated signal";

QStringList Items(const QStringList &devices) {
    return kDesignItems + devices + QStringList{kSimulated};
}

} // namespace

class PortListTest : public QObject {
    Q_OBJECT

private slots:
    void ItemsFollowTheDesignsPortsInOrder_data() {
        QTest::addColumn<QStringList>("system");
        QTest::addColumn<QStringList>("devices");
        QTest::newRow("none") << QStringList{} << QStringList{};
        QTest::newRow("sorted by number, not by letter")
            << QStringList{"/dev/ttyUSB10", "/dev/ttyUSB2", "/dev/ttyACM0", "/dev/ttyUSB1"}
            << QStringList{"/dev/ttyACM0", "/dev/ttyUSB1", "/dev/ttyUSB2", "/dev/ttyUSB10"};
        QTest::newRow("ttyS0 to ttyS9 are COM1 to COM10")
            << QStringList{"/dev/ttyS0", "/dev/ttyS9", "/dev/ttyS10", "/dev/ttyS31"}
            << QStringList{"/dev/ttyS10", "/dev/ttyS31"};
        QTest::newRow("repeats once")
            << QStringList{"/dev/ttyUSB0", "/dev/ttyUSB0"} << QStringList{"/dev/ttyUSB0"};
        // Windows reports a port by its name and by its device path.
        QTest::newRow("Windows: COM1 to COM10 under either name are the design's")
            << QStringList{"COM1", R"(\\.\COM1)", R"(\\.\COM3)", "COM10", R"(\\.\COM10)"}
            << QStringList{};
        QTest::newRow("Windows: ports above COM10 once, by name, in number order")
            << QStringList{R"(\\.\COM12)", R"(\\.\COM11)", "COM11", "COM12", R"(\\.\COM100)"}
            << QStringList{"COM11", "COM12", "COM100"};
    }
    void ItemsFollowTheDesignsPortsInOrder() {
        QFETCH(QStringList, system);
        QFETCH(QStringList, devices);
        QCOMPARE(PortListItems(system, kSimulated), Items(devices));
    }

    // The GPIO lines the computer has follow its serial ports, with their names, before the
    // simulated receiver; without a chip there are none.
    void GpioLinesFollowTheSerialPorts() {
        const QStringList lines{"gpiochip0:17 GPIO17", "gpiochip0:18 GPIO18", "gpiochip1:0"};
        QCOMPARE(PortListItems({"/dev/ttyUSB0"}, kSimulated, lines),
                 Items(QStringList{"/dev/ttyUSB0"} + lines));
        TFormFixture f({"/dev/ttyACM0"});
        f.GpioLines = lines;
        f.Form->cbPort->showPopup();
        f.Form->cbPort->hidePopup();
        QCOMPARE(f.PortItems(), Items(QStringList{"/dev/ttyACM0"} + lines));
    }

    void BoxStartsWithTheSystemsPortsAndShowsElevenAtOnce() {
        TFormFixture f({"/dev/ttyACM0", "/dev/ttyS0"});
        QCOMPARE(f.Form->cbPort->maxVisibleItems(), 11);
        QCOMPARE(f.PortItems(), Items({"/dev/ttyACM0"}));
        QCOMPARE(f.Form->cbPort->currentText(), "Not used");
    }

    void OpeningTheListFindsAFreshlyPluggedAdapterWithoutChangingTheChoice() {
        TFormFixture f;
        f.SystemPorts = {"/dev/ttyUSB0"};
        TPortComboBox *box = f.Form->cbPort;
        QSignalSpy changes(box, &QComboBox::currentIndexChanged);
        QSignalSpy choices(box, &QComboBox::activated);

        box->showPopup();
        box->hidePopup();

        QCOMPARE(f.PortItems(), Items({"/dev/ttyUSB0"}));
        QCOMPARE(box->currentIndex(), 0);
        QCOMPARE(changes.count(), 0);
        QCOMPARE(choices.count(), 0);
        QVERIFY(f.Form->Dcf77() == nullptr);
    }

    void PortInUseStaysListedAndChosenWhenItsAdapterIsPulled() {
        TFormFixture f;
        f.SystemPorts = {"/dev/ttyUSB0", "/dev/ttyUSB1"};
        f.ChoosePort("/dev/ttyUSB1");
        const TDcf77Link *decoder = f.Form->Dcf77();
        QVERIFY(decoder != nullptr);

        f.SystemPorts = {"/dev/ttyUSB0"};
        f.Form->cbPort->showPopup();
        f.Form->cbPort->hidePopup();

        QCOMPARE(f.PortItems(), Items({"/dev/ttyUSB0", "/dev/ttyUSB1"}));
        QCOMPARE(f.Form->cbPort->currentText(), "/dev/ttyUSB1");
        QCOMPARE(f.Form->Dcf77(), decoder);

        f.ChoosePort("Not used");
        f.Form->cbPort->showPopup();
        f.Form->cbPort->hidePopup();
        QCOMPARE(f.PortItems(), Items({"/dev/ttyUSB0"}));
    }

    // Two adapters never look the same: the box's narrow field shows a name too long for it cut
    // in the middle, whole in its tooltip and to a screen reader, and the list is as wide as its
    // widest name.
    void LongPortNamesShowTheirEndsAndTheListTheirWholeNames() {
        TFormFixture f;
        f.SystemPorts = {"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/serial/by-id/usb-FTDI_FT232R-if00"};
        f.ShowActive();
        TPortComboBox *box = f.Form->cbPort;
        auto *field = qobject_cast<TElidingLineEdit *>(box->lineEdit());
        QVERIFY(field);
        QStringList shown;
        for (const QString &port : f.SystemPorts) {
            f.ChoosePort(port);
            QCOMPARE(box->currentText(), port);
            QVERIFY2(field->IsElided(), qPrintable(port));
            shown << field->ShownText();
            QVERIFY2(shown.back().contains(QChar(0x2026)), qPrintable(shown.back()));
            QVERIFY2(shown.back().startsWith("/d"), qPrintable(shown.back()));
            QVERIFY2(shown.back().endsWith(port.right(2)), qPrintable(shown.back()));
            const QPoint inside = field->rect().center();
            QHelpEvent help(QEvent::ToolTip, inside, field->mapToGlobal(inside));
            QApplication::sendEvent(field, &help);
            QCOMPARE(QToolTip::text(), port);
            QCOMPARE(QAccessible::queryAccessibleInterface(box)->text(QAccessible::Value), port);
        }
        QCOMPARE(shown.size(), 3);
        QVERIFY(shown[0] != shown[1]);
        // The designed layout stays as it was.
        QCOMPARE(box->geometry(), QRect(73, 10, 71, 21));

        f.ChoosePort("COM1");
        QVERIFY(!field->IsElided());
        QCOMPARE(field->ShownText(), "COM1");

        box->showPopup();
        const int widest = box->view()->fontMetrics().horizontalAdvance(f.SystemPorts[2]);
        QVERIFY2(box->view()->viewport()->width() >= widest,
                 qPrintable(QString("%1 < %2").arg(box->view()->viewport()->width()).arg(widest)));
        box->hidePopup();
    }
};

REGISTER_TEST(PortListTest);
#include "PortListTest.moc"
