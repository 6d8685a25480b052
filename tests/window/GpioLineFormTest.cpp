// The port box on a line of the preloaded fake GPIO chip: the line is requested while it is
// chosen and released with "Not used", and a line that is refused or whose chip goes shows the
// reason, with which group to join where that is it. Polling steps stay in fake time.

#include "Dcf77Platform.h"
#include "FakeGpioChip.h"
#include "FormFixture.h"
#include "Shape.h"
#include "TestRegistry.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

namespace {

struct TGpioForm {
    TFakeGpioChip Chip;
    TFormFixture Form{
        {}, QLocale(QLocale::English, QLocale::UnitedKingdom), SystemDcf77Platform().NewSerial};
    TGpioForm() { Form.GpioLines = {Item()}; }
    // As the window lists it: the line and its name.
    QString Item() const { return QString::fromStdString(Chip.LineSpec()) + " GPIO17"; }
    QString Name() const { return QString::fromStdString(Chip.Name()) + ":17"; }
};

} // namespace

class GpioLineFormTest : public QObject {
    Q_OBJECT

private slots:
    void ChosenLineIsRequestedAndReleasedAgain() {
        TGpioForm g;
        TFormFixture &f = g.Form;
        f.ShowActive();
        f.ChoosePort(g.Item()); // the list is read again as it opens
        QVERIFY(f.PortItems().contains(g.Item()));
        QCOMPARE(f.Form->lPortStatus->text(), "Connected...");
        QCOMPARE(f.Form->ComShape->BrushColor(), clLime);
        QCOMPARE(g.Chip.Events(), (std::vector<std::string>{"request 17 flags=34 debounce=0"}));

        f.ChoosePort("Not used");
        QCOMPARE(f.Form->lPortStatus->text(), "Close " + g.Name());
        QCOMPARE(f.Form->ComShape->BrushColor(), clGray);
        QCOMPARE(g.Chip.Events().back(), "release 17");
    }

    void RefusedLineShowsWhy_data() {
        QTest::addColumn<int>("refusal");
        QTest::addColumn<QString>("reason");
        QTest::newRow("busy") << 0 << ":17: the line is busy (used by \"other\")";
        QTest::newRow("permission") << 1 << ": permission denied - add the user to the gpio group";
        QTest::newRow("no chip") << 2 << ": no such GPIO chip";
    }
    void RefusedLineShowsWhy() {
        QFETCH(int, refusal);
        QFETCH(QString, reason);
        TGpioForm g;
        TFormFixture &f = g.Form;
        if (refusal == 0) g.Chip.HoldLineElsewhere();
        if (refusal == 1) g.Chip.FailOpenWith("EACCES");
        if (refusal == 2) g.Chip.FailOpenWith("ENOENT");
        f.ShowActive();
        f.ChoosePort(g.Item());
        const QString where = refusal == 0 ? QString::fromStdString(g.Chip.Name())
                                           : QString::fromStdString(g.Chip.Path());
        QCOMPARE(f.Form->lPortStatus->text(), where + reason);
        QCOMPARE(f.Form->ComShape->BrushColor(), clRed);
        f.ChoosePort("Not used");
        QCOMPARE(f.Form->ComShape->BrushColor(), clGray);
        QVERIFY(g.Chip.Events().empty());
    }

    void RemovedChipShowsItIsGone() {
        TGpioForm g;
        TFormFixture &f = g.Form;
        g.Chip.ArmVanishing();
        f.ShowActive();
        f.ChoosePort(g.Item());
        QCOMPARE(f.Form->ComShape->BrushColor(), clLime);
        g.Chip.Vanish();
        const QSignalSpy shown(f.Form.get(), &TMainForm::DataShown);
        for (int step = 0; step < 400 && shown.isEmpty(); ++step) {
            f.Fake.Now += 5;
            f.Fake.Timer->Fire();
        }
        QCOMPARE(f.Form->lReceivingDatas->text(), "NOK");
        QCOMPARE(f.Form->lPortStatus->text(),
                 g.Name() + ": the GPIO chip is gone (No such device)");
        QCOMPARE(f.Form->ComShape->BrushColor(), clRed);
    }
};

REGISTER_TEST(GpioLineFormTest);
#include "GpioLineFormTest.moc"
