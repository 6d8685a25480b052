// The decoded date and time at the first second of each frame, and setting the clock from it:
// only from a minute received whole that follows the previous whole minute by exactly one
// minute, to the UTC instant of the transmitter's own zone, to within one polling interval, and
// with a refusal shown to the user. Whole minutes of signal are played in virtual time.

#include "BuildInfo.h"
#include "ClockHelperSetter.h"
#include "DisplayChecks.h"
#include "FormFixture.h"
#include "FramePlayer.h"
#include "HelperFileRights.h"
#include "MainFormLayout.h"
#include "TestRegistry.h"
#include "WithoutClockRight.h"

#include <QCheckBox>
#include <QTest>
#include <QTimeZone>

#include <chrono>
#include <filesystem>
#include <memory>

namespace {

// 14:35 CEST on Tuesday 3 July 2018 is 12:35 UTC.
constexpr std::int64_t k1435CestUtcMs = 1'530'621'300'000;
constexpr std::int64_t kMinuteMs = 60'000;

TTimeCodeBits Cest(int hour, int minute) {
    return CodeOf(2018, 7, 3, hour, minute, true);
}

// The minutes 14:35, 14:36, ... CEST, as many as asked.
std::vector<TTimeCodeBits> CestFrom1435(int count) {
    std::vector<TTimeCodeBits> minutes;
    for (int i = 0; i < count; ++i)
        minutes.push_back(Cest(14, 35 + i));
    return minutes;
}

// A window on a port with a player whose minute 0 carries 14:35 CEST: it is sent from 14:34,
// and the frame of minute i announces the minute that begins at minute i + 1.
struct TClockRig {
    explicit TClockRig(std::vector<TTimeCodeBits> minutes, bool autoUpdate = true, int phaseMs = 0,
                       const QString &port = "COM3")
        : Player(Form.Fake, k1435CestUtcMs - kMinuteMs, phaseMs) {
        Player.Minutes = std::move(minutes);
        Form.ChoosePort(port);
        if (autoUpdate) Form.ClickUpdateSystem();
    }
    // Runs until the second 0 that begins minute `minute` has been shown; the minutes played
    // must reach that far.
    void RunToEntryZeroOf(int minute) { Player.RunToSecondReported(minute, 0); }

    QStringList DecodedTexts() const {
        const TMainForm &w = *Form.Form;
        QStringList texts;
        for (const QLabel *label :
             {w.lDayOfWeek, w.lDay, w.lMonth, w.lYear, w.lMonthStr, w.lHour, w.lMinute})
            texts.append(label->text());
        return texts;
    }

    TFormFixture Form;
    TFramePlayer Player;
};

const QStringList kEmptyForms{"---------", "--", "--", "----", "---------", "--", "--"};
const QStringList k1435{"Tuesday", "03", "07", "2018", "July", "14", "35"};

} // namespace

class DateTimeDisplayTest : public QObject {
    Q_OBJECT

private slots:
    void GoodMinuteIsShownAtTheNextSecondZero() {
        TClockRig rig(CestFrom1435(2), false);
        rig.Player.RunToSecondReported(0, 58);
        QCOMPARE(rig.DecodedTexts(), kEmptyForms);
        QCOMPARE(rig.Form.Form->lSecond->text(), "58");
        rig.RunToEntryZeroOf(1);
        QCOMPARE(rig.DecodedTexts(), k1435);
        QCOMPARE(rig.Form.Form->lSecond->text(), "00");
        QVERIFY(rig.Form.ClockRequests.empty());
    }

    void SecondFollowsEveryBit() {
        TClockRig rig(CestFrom1435(1), false);
        for (int second : {0, 1, 17, 42}) {
            rig.Player.RunToSecondReported(0, second);
            QCOMPARE(rig.Form.Form->lSecond->text(),
                     QStringLiteral("%1").arg(second, 2, 10, QLatin1Char('0')));
        }
        rig.Player.RunUntil(k1435CestUtcMs - 300); // the minute mark, declared after second 58
        QCOMPARE(rig.Form.Form->lReceivingDatas->text(), "NOK");
        QCOMPARE(rig.Form.Form->lSecond->text(), "59");
    }

    // One good minute is not enough: the clock is set from the second of two consecutive ones.
    void ClockIsSetFromTheSecondOfTwoConsecutiveMinutes() {
        TClockRig rig(CestFrom1435(3));
        rig.RunToEntryZeroOf(1);
        QCOMPARE(rig.DecodedTexts(), k1435);
        QVERIFY(rig.Form.ClockRequests.empty());
        rig.RunToEntryZeroOf(2);
        QCOMPARE(rig.DecodedTexts()[6], "36");
        QCOMPARE(rig.Form.ClockRequests.size(), 1u);
        const TClockSetting request = rig.Form.ClockRequests[0];
        QCOMPARE(request.UnixMs, rig.Player.UtcAtTick(request.Tick));
        QVERIFY(request.UnixMs >= k1435CestUtcMs + kMinuteMs + 250);
        QVERIFY(request.UnixMs < k1435CestUtcMs + kMinuteMs + 300);
        rig.Player.RunToSecondReported(2, 30);
        QCOMPARE(rig.Form.ClockRequests.size(), 1u); // once per minute at most
    }

    // The instant comes from the transmitter's zone bits, whatever zone the computer is in.
    void ClockInstantDoesNotDependOnTheComputersZone_data() {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<bool>("summer");
        for (const char *zone : {"Europe/London", "Europe/Berlin", "Asia/Kolkata", "UTC"}) {
            QTest::addRow("%s, CEST sent", zone) << zone << true;
            QTest::addRow("%s, CET sent", zone) << zone << false;
        }
    }
    void ClockInstantDoesNotDependOnTheComputersZone() {
        QFETCH(QString, zone);
        QFETCH(bool, summer);
        // 14:35 CET is an hour later in UTC than 14:35 CEST.
        const std::int64_t utc1436 = k1435CestUtcMs + kMinuteMs + (summer ? 0 : 3'600'000);
        TFormFixture f;
        f.Now = QDateTime(QDate(2018, 7, 3), QTime(9, 0), QTimeZone(zone.toLatin1()));
        TFramePlayer player(f.Fake, utc1436 - 2 * kMinuteMs);
        player.Minutes = {CodeOf(2018, 7, 3, 14, 35, summer), CodeOf(2018, 7, 3, 14, 36, summer),
                          CodeOf(2018, 7, 3, 14, 37, summer)};
        f.ChoosePort("COM3");
        f.ClickUpdateSystem();
        player.RunToSecondReported(2, 0);
        QCOMPARE(f.ClockRequests.size(), 1u);
        const TClockSetting request = f.ClockRequests[0];
        QCOMPARE(request.UnixMs - (player.UtcAtTick(request.Tick) - utc1436), utc1436);
    }

    // The clock is set within one polling interval of the signal, however the polling steps
    // fall against the second: the pulse is seen up to 5 ms late, and no later.
    void ClockIsSetToWithinOnePollingInterval_data() {
        QTest::addColumn<int>("phase");
        for (int phase = 0; phase < 5; ++phase)
            QTest::addRow("steps %d ms after the second", phase) << phase;
    }
    void ClockIsSetToWithinOnePollingInterval() {
        QFETCH(int, phase);
        TClockRig rig(CestFrom1435(3), true, phase);
        rig.RunToEntryZeroOf(2);
        QCOMPARE(rig.Form.ClockRequests.size(), 1u);
        const TClockSetting request = rig.Form.ClockRequests[0];
        QCOMPARE(request.UnixMs - rig.Player.UtcAtTick(request.Tick), -phase);
    }

    // A spike just before second 0 starts its pulse early (and a 10 ms one 100 ms before makes
    // the 0 a valid 1): the minute is shown all the same, and the clock is left for the next
    // minute, which sets it right.
    void SpikeBeforeSecondZeroLeavesTheClockForTheNextMinute_data() {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("length");
        QTest::newRow("10 ms spike 100 ms before") << 100 << 10;
        QTest::newRow("10 ms spike 30 ms before") << 30 << 10;
        QTest::newRow("5 ms spike 20 ms before") << 20 << 5;
    }
    void SpikeBeforeSecondZeroLeavesTheClockForTheNextMinute() {
        QFETCH(int, before);
        QFETCH(int, length);
        TClockRig rig(CestFrom1435(4));
        const std::int64_t minute2 = rig.Player.MinuteStartUtcMs(2);
        rig.Player.Spikes = {{minute2 - before, minute2 - before + length}};
        rig.RunToEntryZeroOf(2);
        QCOMPARE(rig.DecodedTexts()[6], "36");
        QVERIFY(rig.Form.ClockRequests.empty());
        rig.RunToEntryZeroOf(3);
        QCOMPARE(rig.Form.ClockRequests.size(), 1u);
        const TClockSetting request = rig.Form.ClockRequests[0];
        QCOMPARE(request.UnixMs, rig.Player.UtcAtTick(request.Tick));
        QVERIFY(request.UnixMs >= rig.Player.MinuteStartUtcMs(3));
    }

    // A spike so close before second 0 that its edge is within the tolerance: second 58's edge
    // gives the minute's start, and the clock is set to the right instant all the same.
    void SpikeWithinTheToleranceStillSetsTheRightInstant() {
        TClockRig rig(CestFrom1435(3));
        const std::int64_t minute2 = rig.Player.MinuteStartUtcMs(2);
        rig.Player.Spikes = {{minute2 - 5, minute2 - 2}};
        rig.RunToEntryZeroOf(2);
        QCOMPARE(rig.Form.ClockRequests.size(), 1u);
        const TClockSetting request = rig.Form.ClockRequests[0];
        QCOMPARE(request.UnixMs, rig.Player.UtcAtTick(request.Tick));
    }

    // The simulated signal is made from the very clock it would set: it never sets it, and the
    // box's hint says why while it is chosen.
    void SimulatedSignalNeverSetsTheClock() {
        TClockRig rig(CestFrom1435(4), true, 0, "Simulated signal");
        rig.RunToEntryZeroOf(3);
        QCOMPARE(rig.DecodedTexts()[6], "37");
        QVERIFY(rig.Form.ClockRequests.empty());
        QCOMPARE(rig.Form.Form->cbUpdateSystem->toolTip(),
                 QStringLiteral("%1\n%2").arg(kUpdateSystemHint, kSimulatedClockHint));
        rig.Form.ChoosePort("COM3");
        QCOMPARE(rig.Form.Form->cbUpdateSystem->toolTip(), kUpdateSystemHint);
    }

    // A minute whose time does not follow the previous one sets nothing, even with good parity;
    // the next minute that follows it does.
    void MinuteThatJumpsDoesNotSetTheClock() {
        TClockRig rig({Cest(14, 35), Cest(15, 36), Cest(15, 37), Cest(15, 38)});
        rig.RunToEntryZeroOf(2);
        QCOMPARE(rig.DecodedTexts()[5], "15"); // shown all the same
        QVERIFY(rig.Form.ClockRequests.empty());
        rig.RunToEntryZeroOf(3);
        QCOMPARE(rig.Form.ClockRequests.size(), 1u);
        const TClockSetting request = rig.Form.ClockRequests[0];
        QCOMPARE(request.UnixMs -
                     (rig.Player.UtcAtTick(request.Tick) - rig.Player.MinuteStartUtcMs(3)),
                 k1435CestUtcMs + 62 * kMinuteMs);
    }

    void BadDateParityShowsTheEmptyFormsAndSetsNothing() {
        TTimeCodeBits broken = Cest(14, 36);
        broken[58] ^= 1;
        TClockRig rig({Cest(14, 35), broken, Cest(14, 37)});
        rig.RunToEntryZeroOf(1);
        QCOMPARE(rig.DecodedTexts(), k1435);
        rig.RunToEntryZeroOf(2);
        QCOMPARE(rig.DecodedTexts(), kEmptyForms);
        QVERIFY(rig.Form.ClockRequests.empty());
    }

    // Bits 17 (CEST) and 18 (CET): exactly one of them must be set for the clock to be set.
    void AmbiguousZoneBitsSetNothing_data() {
        QTest::addColumn<int>("z1");
        QTest::addColumn<int>("z2");
        QTest::newRow("both set") << 1 << 1;
        QTest::newRow("both clear") << 0 << 0;
    }
    void AmbiguousZoneBitsSetNothing() {
        QFETCH(int, z1);
        QFETCH(int, z2);
        TTimeCodeBits ambiguous = Cest(14, 36);
        ambiguous[17] = static_cast<std::uint8_t>(z1);
        ambiguous[18] = static_cast<std::uint8_t>(z2);
        TClockRig rig({Cest(14, 35), ambiguous, Cest(14, 37)});
        rig.RunToEntryZeroOf(2);
        QCOMPARE(rig.DecodedTexts()[6], "36");
        QVERIFY(rig.Form.ClockRequests.empty());
    }

    // A frame that did not start at a minute mark ends at the next second 0 after a gap: the
    // earlier minute may be shown again, but it never sets the clock.
    void SecondZeroAfterABrokenFrameSetsNothing() {
        TClockRig rig(CestFrom1435(3));
        rig.Player.Silences = {
            {rig.Player.MinuteStartUtcMs(2) - 200, rig.Player.MinuteStartUtcMs(2) + 10'000}};
        rig.Player.RunToSecondReported(2, 10);
        QCOMPARE(rig.Form.Form->lDataNbr->text(), "0");
        QCOMPARE(rig.DecodedTexts()[6], "36");
        QVERIFY(rig.Form.ClockRequests.empty());
    }

    void UncheckedBoxNeverSetsTheClock() {
        TClockRig rig(CestFrom1435(4), false);
        rig.RunToEntryZeroOf(3);
        QCOMPARE(rig.DecodedTexts()[6], "37");
        QVERIFY(rig.Form.ClockRequests.empty());
    }

    void NotUsedLeavesTheLastDecodedTime() {
        TClockRig rig(CestFrom1435(2), false);
        rig.RunToEntryZeroOf(1);
        rig.Form.ChoosePort("Not used");
        QCOMPARE(rig.DecodedTexts(), k1435);
        QCOMPARE(rig.Form.Form->lSecond->text(), "00");
    }

    // A refusal is shown once where the user looks, with what to do; decoding goes on, and the
    // next success puts the hint back.
    void RefusalIsShownOnceAndDecodingGoesOn() {
        TClockRig rig(CestFrom1435(5));
        TMainForm &w = *rig.Form.Form;
        const QString refusal = "clock not set: the system refused the time as out of range";
        rig.Form.ClockResult = {false, refusal.toStdString(), {}};
        rig.RunToEntryZeroOf(2);
        QCOMPARE(rig.Form.ClockRequests.size(), 1u);
        QCOMPARE(w.lPortStatus->text(), refusal);
        QVERIFY(w.cbUpdateSystem->toolTip().contains(refusal));

        w.ShowPortStatus("Wait COM3"); // whatever came since stays: the outcome is the same
        rig.RunToEntryZeroOf(3);
        QCOMPARE(rig.Form.ClockRequests.size(), 2u);
        QCOMPARE(rig.DecodedTexts()[6], "37");
        QCOMPARE(w.lPortStatus->text(), "Wait COM3");

        rig.Form.ClockResult = {true, {}, {}};
        rig.RunToEntryZeroOf(4);
        QCOMPARE(rig.Form.ClockRequests.size(), 3u);
        QCOMPARE(w.lPortStatus->text(), "Connected...");
        QCOMPARE(w.cbUpdateSystem->toolTip(), kUpdateSystemHint);
    }

    // Unchecked, the box asks nothing more, so a refusal shown goes; checked again, the next
    // refusal is shown afresh.
    void RefusalGoesWhenTheBoxIsUnchecked() {
        TClockRig rig(CestFrom1435(5));
        TMainForm &w = *rig.Form.Form;
        const QString refusal = "clock not set: no right to set it";
        rig.Form.ClockResult = {false, refusal.toStdString(), {}};
        rig.RunToEntryZeroOf(2);
        QCOMPARE(w.lPortStatus->text(), refusal);

        rig.Form.ClickUpdateSystem();
        QCOMPARE(w.lPortStatus->text(), "Connected...");
        QCOMPARE(w.cbUpdateSystem->toolTip(), kUpdateSystemHint);
        rig.RunToEntryZeroOf(3);
        QCOMPARE(rig.Form.ClockRequests.size(), 1u);
        QCOMPARE(w.lPortStatus->text(), "Connected...");

        rig.Form.ClickUpdateSystem();
        rig.RunToEntryZeroOf(4);
        QCOMPARE(rig.Form.ClockRequests.size(), 2u);
        QCOMPARE(w.lPortStatus->text(), refusal);
        QVERIFY(w.cbUpdateSystem->toolTip().contains(refusal));
    }

    // The real clock helper, run without the right to set the clock: its refusal reaches the
    // window whole, with what to do. The answer comes through the event loop, so the window goes
    // on while the helper runs.
    void RefusalOfTheClockHelperIsShown() {
        QVERIFY(ClockRightIsDropped());
        // 14:35 CEST on 7 July of the build year, which the helper accepts.
        using namespace std::chrono;
        const std::int64_t utc1435 =
            duration_cast<milliseconds>(
                (sys_days{year{kBuildYear} / July / 7} + 12h + 35min).time_since_epoch())
                .count();
        TFormFixture f;
        f.Fake.FirstYear = kBuildYear;
        TFramePlayer player(f.Fake, utc1435 - kMinuteMs);
        for (int minute : {35, 36, 37})
            player.Minutes.push_back(CodeOf(kBuildYear, 7, 7, 14, minute));
        auto helper = std::make_shared<TClockHelperSetter>(
            TClockHelperCall{WithoutClockRight(DCF77_SETCLOCK_PATH)}, [&f] { return f.Fake.Now; });
        f.ClockSetter = [helper](const TClockRequest &request, TClockDone done) {
            helper->Request(request, std::move(done));
        };
        f.ChoosePort("COM3");
        f.ClickUpdateSystem();
        player.RunToSecondReported(2, 0);
        TMainForm &w = *f.Form;
        QCOMPARE(w.lPortStatus->text(), "Connected...");
        const std::string helperFile = std::filesystem::canonical(DCF77_SETCLOCK_PATH).string();
        const QString refusal = QString::fromStdString(
            "clock not set: no right to set it - " +
            GrantClockRightAdvice(helperFile, ReadHelperFileRights(helperFile)));
        QTRY_COMPARE(w.lPortStatus->text(), refusal);
        QCOMPARE(w.cbUpdateSystem->toolTip(),
                 QStringLiteral("%1\n%2").arg(kUpdateSystemHint, refusal));
    }

    // A new port starts over: a minute confirmed on the previous port sets nothing.
    void AnotherPortStartsTheCountAgain() {
        TClockRig rig(CestFrom1435(5));
        rig.Player.RunUntil(rig.Player.MinuteStartUtcMs(2) - 400); // 14:36 confirmed
        rig.Form.ChoosePort("COM4");
        rig.RunToEntryZeroOf(2);
        rig.RunToEntryZeroOf(3);
        QVERIFY(rig.Form.ClockRequests.empty());
        rig.RunToEntryZeroOf(4);
        QCOMPARE(rig.Form.ClockRequests.size(), 1u);
    }
};

REGISTER_TEST(DateTimeDisplayTest);
#include "DateTimeDisplayTest.moc"
