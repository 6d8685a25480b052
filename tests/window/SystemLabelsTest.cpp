// The computer's date, time and zone under the decoded time: the zone's offset in force, in
// whole hours or with its minutes; date and time in the system's formats; all three within the
// bevel, and refreshed with every frame event only.

#include "DisplayChecks.h"
#include "FormFixture.h"
#include "SystemTimeText.h"
#include "TestRegistry.h"

#include <QFontMetricsF>
#include <QFrame>
#include <QTest>
#include <QTimeZone>

namespace {

// The texts stand side by side on the bevel, each within its own label.
void VerifyFitsTheBevel(const TMainForm &w) {
    // Takes one pixel off each side, so a label that reaches the bevel's outermost column fails.
    // Label positions are relative to their parent, so the comparison needs labels and bevel to
    // have the same one.
    const QRect inside = w.Bevel1->geometry().adjusted(1, 1, -1, -1);
    for (const QLabel *label : {w.lSysDate, w.lSysTime, w.lTimeZone}) {
        QVERIFY2(label->x() >= inside.left() && label->geometry().right() <= inside.right(),
                 qPrintable(label->objectName()));
        // Measured with the label's current font, so a long text passes if the form has narrowed
        // that font far enough.
        const qreal advance = QFontMetricsF(label->font()).horizontalAdvance(label->text());
        QVERIFY2(advance <= label->contentsRect().width(),
                 qPrintable(label->objectName() + ": " + label->text()));
    }
}

} // namespace

// The tests set the fixture's clock through f.Now or the locale through its constructor, send a
// record to the form and then read the three labels. Changing f.Now alone must not alter a label;
// the next frame event has to bring the new time in. LongTimeFormatWithoutZone is also tested
// directly, without a form.
class SystemLabelsTest : public QObject {
    Q_OBJECT

private slots:
    void ZoneShowsTheOffsetInForceNow_data() {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("text");
        // One date on each side of the changes to and from daylight-saving time. The names fit the
        // northern hemisphere; for Chatham the January date falls in summer.
        const QDate winter(2018, 1, 15), summer(2018, 7, 3);
        // Whole-hour zones with daylight-saving time.
        QTest::newRow("London, winter") << "Europe/London" << winter << "UTC:\u00B10";
        QTest::newRow("London, summer") << "Europe/London" << summer << "UTC:+1";
        QTest::newRow("Berlin, summer") << "Europe/Berlin" << summer << "UTC:+2";
        QTest::newRow("Berlin, winter") << "Europe/Berlin" << winter << "UTC:+1";
        QTest::newRow("New York, winter") << "America/New_York" << winter << "UTC:-5";
        QTest::newRow("New York, summer") << "America/New_York" << summer << "UTC:-4";
        // Zones without daylight-saving time show their own offset, not UTC's.
        QTest::newRow("UTC") << "UTC" << summer << "UTC:\u00B10";
        QTest::newRow("Tokyo") << "Asia/Tokyo" << summer << "UTC:+9";
        QTest::newRow("Arizona") << "America/Phoenix" << summer << "UTC:-7";
        // Offsets that are not whole hours keep their minutes.
        QTest::newRow("India") << "Asia/Kolkata" << winter << "UTC:+5:30";
        QTest::newRow("Nepal") << "Asia/Kathmandu" << summer << "UTC:+5:45";
        QTest::newRow("Newfoundland, winter") << "America/St_Johns" << winter << "UTC:-3:30";
        // An offset of -150 minutes has to read as -2 hours and 30 minutes. Rounding the hours
        // down instead of towards zero would give -3.
        QTest::newRow("Newfoundland, summer") << "America/St_Johns" << summer << "UTC:-2:30";
        // Standard time there is 12:45 ahead of UTC, and daylight-saving time adds an hour. This
        // is the longest text in the table, which makes it the hardest one to fit into the label.
        QTest::newRow("Chatham, its summer") << "Pacific/Chatham" << winter << "UTC:+13:45";
    }
    void ZoneShowsTheOffsetInForceNow() {
        QFETCH(QString, zone);
        QFETCH(QDate, date);
        QFETCH(QString, text);
        TFormFixture f;
        f.Now = QDateTime(date, QTime(12, 0), QTimeZone(zone.toLatin1()));
        // A zone that the system's time zone data does not know gives an invalid zone; the test
        // then stops here instead of reporting a wrong label.
        QVERIFY(f.Now.timeZone().isValid());
        f.Form->ShowData(FrameEndRecord(StatusLost));
        QCOMPARE(f.Form->lTimeZone->text(), text);
        VerifyFitsTheBevel(*f.Form);
    }

    void DateAndTimeInTheSystemsFormats_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::newRow("en_GB") << QLocale("en_GB") << "03/07/2018"
                               << "14:35:20";
        QTest::newRow("en_US") << QLocale("en_US") << "7/3/18"
                               << "2:35:20 PM";
        QTest::newRow("de_DE") << QLocale("de_DE") << "03.07.18"
                               << "14:35:20";
        QTest::newRow("zh_CN, zone first") << QLocale("zh_CN") << "2018/7/3"
                                           << "14:35:20";
        // The expected texts are 2018/7/3 and 14:35:20 in Persian digits, so the labels must use
        // the locale's digits and not just its order of fields.
        QTest::newRow("fa_IR, zone in brackets")
            << QLocale("fa_IR") << "\u06F2\u06F0\u06F1\u06F8/\u06F7/\u06F3"
            << "\u06F1\u06F4:\u06F3\u06F5:\u06F2\u06F0";
    }
    void DateAndTimeInTheSystemsFormats() {
        QFETCH(QLocale, locale);
        QFETCH(QString, date);
        QFETCH(QString, time);
        // The clock is left at the fixture's own time, 3 July 2018, 14:35:20, which every row
        // writes in its locale's way.
        TFormFixture f({}, locale);
        f.Form->ShowData(FrameEndRecord(StatusLost));
        QCOMPARE(f.Form->lSysDate->text(), date);
        QCOMPARE(f.Form->lSysTime->text(), time);
        VerifyFitsTheBevel(*f.Form);
    }

    void LongTimeFormatLosesOnlyTheZone_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("format");
        QTest::newRow("C") << "C"
                           << "HH:mm:ss";
        QTest::newRow("en_US") << "en_US"
                               << "h:mm:ss AP";
        QTest::newRow("ja_JP") << "ja_JP"
                               << "H時mm分ss秒";
        QTest::newRow("zh_CN") << "zh_CN"
                               << "HH:mm:ss";
        QTest::newRow("fa_IR") << "fa_IR"
                               << "H:mm:ss";
    }
    // Compares the format pattern itself, not a formatted time. What belongs to the time has to
    // survive, such as the AP marker of en_US and the character after the seconds in ja_JP.
    void LongTimeFormatLosesOnlyTheZone() {
        QFETCH(QString, locale);
        QFETCH(QString, format);
        QCOMPARE(LongTimeFormatWithoutZone(QLocale(locale)), format);
    }

    // Line reports come every 5 ms and refresh nothing of the computer's time; frame events do.
    void SystemLabelsFollowFrameEventsOnly() {
        TFormFixture f;
        TMainForm &w = *f.Form;
        QCOMPARE(w.lSysTime->text(), "");
        w.ShowData(FrameEndRecord(StatusLost));
        QCOMPARE(w.lSysDate->text(), "03/07/2018");
        QCOMPARE(w.lSysTime->text(), "14:35:20");
        QCOMPARE(w.lTimeZone->text(), "UTC:+2");
        f.Now = QDateTime(QDate(2018, 12, 24), QTime(9, 5, 7), QTimeZone("Europe/Berlin"));
        // The clock has moved on to December, but a line report must leave the July time standing.
        w.ShowModemLines(1);
        QCOMPARE(w.lSysTime->text(), "14:35:20");
        // A new bit counts as a frame event just as a frame end does, so all three labels now
        // follow the clock, including the change from UTC+2 to UTC+1.
        w.ShowData(NewBitRecord(4, 1, 0, 95));
        QCOMPARE(w.lSysDate->text(), "24/12/2018");
        QCOMPARE(w.lSysTime->text(), "09:05:07");
        QCOMPARE(w.lTimeZone->text(), "UTC:+1");
    }

    // A narrowed text gets its full width back when a shorter one follows.
    void NarrowedTextWidensAgain() {
        TFormFixture f;
        TMainForm &w = *f.Form;
        // Copied before any record is shown, as the measure for the full width at the end.
        const QFont normal = w.lTimeZone->font();
        f.Now = QDateTime(QDate(2018, 1, 15), QTime(12, 0), QTimeZone("Pacific/Chatham"));
        w.ShowData(FrameEndRecord(StatusLost));
        // A stretch below 100 means narrowed. The value 0 is Qt's mark for no stretch set, so it
        // has to be ruled out separately.
        QVERIFY(w.lTimeZone->font().stretch() < 100 && w.lTimeZone->font().stretch() > 0);
        f.Now = QDateTime(QDate(2018, 1, 15), QTime(12, 0), QTimeZone("Europe/Berlin"));
        w.ShowData(FrameEndRecord(StatusLost));
        QCOMPARE(w.lTimeZone->text(), "UTC:+1");
        // Compares the drawn width and not the stretch value, because a font with stretch 0 and
        // one with 100 can look the same.
        QCOMPARE(QFontMetricsF(w.lTimeZone->font()).horizontalAdvance("UTC:+1"),
                 QFontMetricsF(normal).horizontalAdvance("UTC:+1"));
    }
};

REGISTER_TEST(SystemLabelsTest);
#include "SystemLabelsTest.moc"
