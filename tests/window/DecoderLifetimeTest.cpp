// The window owns at most one decoder: made when a port is chosen, released when another choice
// is made or the window closes, timer first, then the lines, then the port.

#include "FormFixture.h"
#include "PortComboBox.h"
#include "TestRegistry.h"

#include <QGroupBox>
#include <QLabel>
#include <QTest>

namespace {

const TCallLog kCreate{"open COM3", "RTS on", "DTR on", "timer on"};
const TCallLog kDestroy{"timer off", "timer freed", "DTR off", "RTS off", "close", "close"};

TCallLog Joined(std::initializer_list<TCallLog> parts) {
    TCallLog all;
    for (const TCallLog &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

} // namespace

class DecoderLifetimeTest : public QObject {
    Q_OBJECT

private slots:
    void ClosingWithoutADecoderOnlyCloses() {
        TFormFixture f;
        f.ShowActive();
        QVERIFY(f.Form->close());
        QVERIFY(f.Fake.Log.empty());
        QCOMPARE(f.Form->lPortStatus->text(), "NOP");
    }

    void ChoosingAPortStartsADecoderPollingIt() {
        TFormFixture f;
        f.ShowActive();
        f.ChoosePort("COM3");
        QVERIFY(f.Form->Dcf77() != nullptr);
        QCOMPARE(f.Fake.Log, kCreate);
        QCOMPARE(f.Fake.Timer->Interval(), 5);
        QCOMPARE(QApplication::focusWidget(), f.Form->GroupBox1());
    }

    void ClosingReleasesTheDecoderAndShowsItsCloseText() {
        TFormFixture f;
        f.ShowActive();
        f.ChoosePort("COM3");
        QVERIFY(f.Form->close());
        QVERIFY(f.Form->Dcf77() == nullptr);
        QCOMPARE(f.Fake.Log, Joined({kCreate, kDestroy}));
        QCOMPARE(f.Form->lPortStatus->text(), "Close /dev/fake/COM3");
    }

    void AnotherChoiceReleasesTheDecoderBeforeTheNextOne() {
        TFormFixture f;
        f.ShowActive();
        f.ChoosePort("COM3");
        f.ChoosePort("COM5");
        QCOMPARE(f.Fake.Log,
                 Joined({kCreate, kDestroy, {"open COM5", "RTS on", "DTR on", "timer on"}}));
        f.ChoosePort("Not used");
        QVERIFY(f.Form->Dcf77() == nullptr);
        QCOMPARE(f.Fake.Log.back(), "close");
    }
};

REGISTER_TEST(DecoderLifetimeTest);
#include "DecoderLifetimeTest.moc"
