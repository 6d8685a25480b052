// The window as the program starts: every field at rest, no decoder, the focus in Memo1.

#include "DisplayChecks.h"
#include "FormFixture.h"
#include "PortComboBox.h"
#include "Shape.h"
#include "SvgPicture.h"
#include "TestRegistry.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

namespace {

// Compares a newly built main form with the state it must have before a port is chosen or a record
// is shown. The label texts are checked one row at a time by object name, the rest through the
// form's members. What depends on visibility or focus is read after ShowActive, while texts,
// colours and timer settings are read from the form as built. The two colours here are the
// expected values shared by the colour checks.
const QColor kSilver(192, 192, 192);
const QColor kBlack(0, 0, 0);

} // namespace

// Each test builds its own TFormFixture, so none of them sees what another did to its form.
class StartStateTest : public QObject {
    Q_OBJECT

private slots:
    void FieldsShowTheirEmptyForms_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("text");
        const std::pair<const char *, const char *> rows[] = {
            {"lPortStatus", "NOP"},
            {"lSignalType", "negative"},
            {"lReceivingDatas", "NOP"},
            {"lData", "-"},
            {"lDataNbr", "--"},
            {"lPulseWidth", "---"},
            {"lDigitalData", ""},
            {"lDayOfWeek", "---------"},
            {"lDay", "--"},
            {"lMonth", "--"},
            {"lYear", "----"},
            {"lMonthStr", "---------"},
            {"lHour", "--"},
            {"lMinute", "--"},
            {"lSecond", "--"},
            {"lSysDate", ""},
            {"lSysTime", ""},
            {"lTimeZone", ""},
            {"lCTS", " CTS "},
            {"lCARRIER", " CARRIER "},
            {"Label51", "Date (dd/mm/yyyy) & Text of month"},
            {"Label61", "   N      D    [ms]"},
        };
        // The object name is also the row's name, so a failure tells which label is wrong. Qt Test
        // stores a streamed C string as a QString, which matches both column types.
        for (const auto &[control, text] : rows)
            QTest::newRow(control) << control << text;
    }
    void FieldsShowTheirEmptyForms() {
        QFETCH(QString, control);
        QFETCH(QString, text);
        TFormFixture f;
        QCOMPARE(f.Control<QLabel>(qPrintable(control))->text(), text);
    }

    void ValueFieldsAreBlackOnSilverAndBold() {
        TFormFixture f;
        for (QLabel *label :
             {f.Form->lData, f.Form->lReceivingDatas, f.Form->lDataNbr, f.Form->lPulseWidth}) {
            QCOMPARE(Background(label), kSilver);
            QCOMPARE(FontColor(label), kBlack);
            QVERIFY(label->font().bold());
        }
        // For this label the text colour and the weight are checked, but not the background.
        QCOMPARE(FontColor(f.Form->lPortStatus), kBlack);
        QVERIFY(f.Form->lPortStatus->font().bold());
        for (QLabel *line : {f.Form->lCTS, f.Form->lDSR, f.Form->lCARRIER, f.Form->lRING})
            QCOMPARE(Background(line), kSilver);
    }

    void PositionMarksAreHidden() {
        TFormFixture f;
        // A child of a window that is not shown is never visible, so without this call the loop
        // below would pass for any mark. The visible lDigitalData confirms that the form is really
        // shown.
        f.ShowActive();
        for (const QLabel *mark : f.Form->PositionMarks)
            QVERIFY(!mark->isVisible());
        QVERIFY(f.Form->lDigitalData->isVisible());
    }

    void NoPortIsInUse() {
        TFormFixture f;
        QCOMPARE(f.Form->cbPort->currentIndex(), 0);
        QCOMPARE(f.Form->cbPort->currentText(), "Not used");
        QVERIFY(f.Form->Dcf77() == nullptr);
        QVERIFY(f.Fake.Log.empty());
        QCOMPARE(f.Form->ComShape->BrushColor(), clGray);
        QVERIFY(!f.Form->cbUpdateSystem->isChecked());
        QCOMPARE(f.Form->cbUpdateSystem->palette().color(QPalette::Window), kSilver);
    }

    void ResetTimerRestsDisabledAtFiveMillisecondsWithTagSixty() {
        TFormFixture f;
        QVERIFY(!f.Form->ResetTimer->isActive());
        // The reset sequence counts the tag down from 60 and takes 60 ticks, so at 5 ms a tick it
        // lasts at least about 300 ms.
        QCOMPARE(f.Form->ResetTimer->interval(), 5);
        QCOMPARE(f.Form->ResetTimerTag, 60);
    }

    void Memo1HoldsTheFocusAndLeadsTheTabOrder() {
        TFormFixture f;
        f.ShowActive();
        QCOMPARE(QApplication::focusWidget(), f.Form->Memo1);
        QWidget *first = f.Form->nextInFocusChain();
        // Skips what the Tab key would not stop at. The focus chain is a ring, so the loop ends
        // only if some visible widget accepts Tab.
        while (!(first->focusPolicy() & Qt::TabFocus) || !first->isVisible())
            first = first->nextInFocusChain();
        QCOMPARE(first, f.Form->Memo1);
        QVERIFY(!f.Form->Memo1->isReadOnly());
        QCOMPARE(f.Form->cbPort->focusPolicy() & Qt::TabFocus, 0);
        QCOMPARE(f.Form->mDataInfo1->focusPolicy() & Qt::TabFocus, 0);
        QVERIFY(f.Form->mDataInfo1->isReadOnly());
    }

    void CaptionGivesNameVersionAndAddress() {
        TFormFixture f;
        // The separator has two spaces on both sides of its hyphen, so a plain hyphen within the
        // version or the address does not add a part.
        const QStringList parts = f.Form->windowTitle().split("  -  ");
        QCOMPARE(parts.size(), 3);
        QCOMPARE(parts[0], "DCF77 Monitor");
        QCOMPARE(parts[1], DCF77_MONITOR_VERSION);
        QVERIFY(parts[2].contains('@'));
    }

    void IconAndPictureComeFromTheirVectorResources() {
        TFormFixture f;
        QVERIFY(!f.Form->windowIcon().isNull());
        QVERIFY(f.Form->Image1->IsValid());
        QCOMPARE(f.Form->Image1->PictureSize(), QSize(88, 40));
        // The picture's ground, drawn unscaled at the top left, at 1x and 2x.
        for (qreal ratio : {1.0, 2.0}) {
            // Slightly larger than the 88 x 40 picture, so that the point (89, 40) lies outside it
            // and must stay transparent. At ratio 2 the image has 182 x 82 pixels and that point
            // is pixel (178, 80).
            QImage image(QSize(91, 41) * ratio, QImage::Format_ARGB32);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::transparent);
            // The empty flags leave out the widget's window background, which would otherwise fill
            // the pixels expected to stay transparent.
            f.Form->Image1->render(&image, QPoint(), QRegion(), {});
            QCOMPARE(image.pixelColor(QPoint(1, 38) * ratio), QColor(212, 208, 200));
            QCOMPARE(image.pixelColor(QPoint(89, 40) * ratio).alpha(), 0);
        }
    }
};

REGISTER_TEST(StartStateTest);
#include "StartStateTest.moc"
