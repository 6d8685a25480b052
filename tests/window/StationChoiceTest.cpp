// The reception window's station: chosen from its context menu, kept across runs, and followed by
// its charts and figures (the pulse-length marks, the length axis, the summaries, the zone of the
// civil time); in the main window the lock beside the decoder and the simulated receiver turn to
// it, and the window shows that station's time locked and its pulses near its own lengths.

#include "FormFixture.h"
#include "ReceptionForm.h"
#include "SimulatedReceiver.h"
#include "StationTexts.h"
#include "TestRegistry.h"

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMenu>
#include <QSettings>
#include <QTest>
#include <QValueAxis>

#include <cmath>
#include <vector>

namespace {

// 2026-12-15 09:55:00 UTC, at the start of a minute.
constexpr std::int64_t kStartUnixMs = 1'797'328'500'000;

struct TStationCase {
    const char *Name; // as the command lines spell it
    TStationId Station;
    std::vector<double> MarksMs;
    double SpanMs; // the length axis
    const char *Legend;
    const char *CivilZone; // after the civil time, outside summer time
};

const TStationCase kStations[] = {
    {"dcf77",
     TStationId::Dcf77,
     {100, 200},
     300,
     "where 0 bits (100 ms) and 1 bits (200 ms) belong",
     " CET (UTC+1)"},
    {"msf",
     TStationId::Msf,
     {100, 200, 300, 500},
     600,
     "where A0 B0 or A0 B1 (100 ms), A1 B0 (200 ms), A1 B1 (300 ms) and minute marker (500 ms) "
     "belong",
     " GMT (UTC+0)"},
    {"wwvb",
     TStationId::Wwvb,
     {200, 500, 800},
     1200,
     "where 0 bits (200 ms), 1 bits (500 ms) and marker (800 ms) belong",
     " UTC"},
    {"jjy40",
     TStationId::Jjy40,
     {200, 500, 800},
     1200,
     "where marker (200 ms), 1 bits (500 ms) and 0 bits (800 ms) belong",
     " JST (UTC+9)"},
    {"jjy60",
     TStationId::Jjy60,
     {200, 500, 800},
     1200,
     "where marker (200 ms), 1 bits (500 ms) and 0 bits (800 ms) belong",
     " JST (UTC+9)"},
};

QString TitleOf(TStationId station) {
    const std::string_view title = StationTable(station).Title;
    return QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
}

QString Text(const QWidget *form, const char *name) {
    return form->findChild<QLabel *>(name)->text();
}

QChart *HistogramChart(const TReceptionForm &form) {
    for (QChartView *view : form.findChildren<QChartView *>())
        if (view->accessibleName() == "Pulse lengths") return view->chart();
    return nullptr;
}

QAction *StationChoice(const TReceptionForm &form, const char *name) {
    return form.StationMenu()->findChild<QAction *>(QString("aStation_") + name);
}

// What the expectation marks of the pulse-length chart show: their lengths, the legend's entries
// and the length axis's reach.
struct TMarksShown {
    std::vector<double> LengthsMs;
    QStringList Legend;
    double SpanMs = 0;
    QString ToolTip; // the chart's, the marks' whole legend
};

TMarksShown MarksShown(const TReceptionForm &form) {
    TMarksShown shown;
    for (const QLineSeries *mark : form.ExpectationMarks()) {
        shown.LengthsMs.push_back(mark->at(0).x());
        if (mark->at(1).x() != mark->at(0).x()) shown.LengthsMs.push_back(-1); // not upright
    }
    QChart *chart = HistogramChart(form);
    // The legend lays its entries out when the events of a change of series come.
    QCoreApplication::processEvents();
    for (QLegendMarker *marker : chart->legend()->markers())
        if (marker->isVisible()) shown.Legend << marker->label();
    shown.SpanMs = static_cast<QValueAxis *>(chart->axes(Qt::Horizontal).value(0))->max();
    for (QChartView *view : form.findChildren<QChartView *>())
        if (view->chart() == chart) shown.ToolTip = view->toolTip();
    return shown;
}

// A simulated receiver on the fake tick count: its clock starts at kStartUnixMs with the tick
// count at the fixture's start, and its changes are read at each polling step.
TFormFixture::TNewSerial SimulatedOnFakeTicks(TFakePlatform *&fake) {
    return [&fake](const std::string &) -> std::unique_ptr<TSerialComponent> {
        const std::uint32_t startTick = fake->Now;
        TFakePlatform *on = fake;
        return std::make_unique<TSimulatedReceiver>(
            [on, startTick] {
                return kStartUnixMs + static_cast<std::int64_t>(on->Now - startTick);
            },
            TSignalShape{}, [on] { return static_cast<std::int64_t>(on->Now) * 1'000'000; });
    };
}

// Polling steps of 5 ms on the fake tick count, the decoder and the lock beside it taking each.
void RunSeconds(TFormFixture &f, int seconds) {
    for (int step = 0; step < seconds * 200; ++step) {
        f.Fake.Now += 5;
        f.Fake.Timer->Fire();
    }
}

} // namespace

class StationChoiceTest : public QObject {
    Q_OBJECT

private slots:
    // Every station is in the context menu by its title, the one followed checked; choosing one
    // moves the marks to its pulse lengths, names them by its symbols in the legend, stretches
    // the length axis over its bins, tells the owner and says where the main window stays DCF77's.
    void ChoosingAStationMovesTheMarksAndTheTexts() {
        TReceptionForm form([] { return std::nullopt; });
        std::vector<TStationId> chosen;
        form.OnStationChosen = [&chosen](TStationId station) { chosen.push_back(station); };
        form.show();
        QCOMPARE(form.contextMenuPolicy(), Qt::ActionsContextMenu);
        QVERIFY(form.actions().contains(form.StationMenu()->menuAction()));
        QStringList titles;
        for (const QAction *choice : form.StationMenu()->actions())
            titles << choice->text();
        QStringList expectedTitles;
        for (const TStationCase &c : kStations)
            expectedTitles << TitleOf(c.Station);
        QCOMPARE(titles, expectedTitles);
        QVERIFY(form.StationMenu()->menuAction()->toolTip().contains(
            "main window's bit legend and its exact decoder read DCF77 only"));

        // From the last to DCF77 and back to the last: every station's marks replace another's,
        // DCF77's those of a station with more of them.
        std::vector<const TStationCase *> order;
        for (auto c = std::rbegin(kStations); c != std::rend(kStations); ++c)
            order.push_back(&*c);
        order.push_back(order.front());
        for (const TStationCase *choice : order) {
            const TStationCase &c = *choice;
            StationChoice(form, c.Name)->trigger();
            QCOMPARE(chosen.back(), c.Station);
            QCOMPARE(form.Station(), c.Station);
            for (const TStationCase &other : kStations)
                QCOMPARE(StationChoice(form, other.Name)->isChecked(), other.Station == c.Station);
            const TMarksShown shown = MarksShown(form);
            QCOMPARE(shown.LengthsMs, c.MarksMs);
            QCOMPARE(shown.Legend, QStringList({"pulses by length", c.Legend}));
            QCOMPARE(shown.SpanMs, c.SpanMs);
            QCOMPARE(shown.ToolTip, QString(c.Legend));
            QCOMPARE(Text(&form, "lStation"), TitleOf(c.Station));
            auto *note = form.findChild<QLabel *>("lStationNote");
            QCOMPARE(note->isVisible(), c.Station != TStationId::Dcf77);
            if (note->isVisible()) QVERIFY(note->text().contains("DCF77 only"));
        }
        QCOMPARE(chosen.size(), std::size(kStations) + 1);
    }

    // The figures drawn are the station's of the figures: its bins, its zone, its symbols' names
    // in the summary, whatever is checked in the menu.
    void TheFiguresAreDrawnAsTheirStationsFigures() {
        TReceptionFigures figures;
        TReceptionForm form([&figures] { return std::optional<TReceptionFigures>(figures); });
        form.show();
        for (const TStationCase &c : kStations) {
            figures = {};
            figures.Station = c.Station;
            figures.State = TLockState::TimeLocked;
            figures.Time = TLockedTime{1797724800, false, 0}; // 2026-12-20 00:00:00 UTC
            const TStationPulses &pulses = StationPulses(c.Station);
            figures.Histogram.BinMs = pulses.HistogramBinMs;
            // Three pulses at the first length, one at the last, one between two of them.
            figures.Histogram
                .Bins[static_cast<std::size_t>(c.MarksMs.front() / pulses.HistogramBinMs)] = 3;
            figures.Histogram
                .Bins[static_cast<std::size_t>(c.MarksMs.back() / pulses.HistogramBinMs)] = 1;
            figures.Histogram
                .Bins[static_cast<std::size_t>((c.MarksMs.front() + 50) / pulses.HistogramBinMs)] =
                1;
            form.ShowFigures(figures);
            QCOMPARE(MarksShown(form).LengthsMs, c.MarksMs);
            const QList<QPointF> outline = form.HistogramOutline()->points();
            QCOMPARE(outline.size(), 2 * kHistogramBins);
            QCOMPARE(outline.back().x(), c.SpanMs);
            QCOMPARE(outline[2 * static_cast<int>(c.MarksMs.front() / pulses.HistogramBinMs)],
                     QPointF(c.MarksMs.front(), 3));
            QCOMPARE(Text(&form, "lCivil").mid(19), QString(c.CivilZone));
            QString description;
            for (QChartView *view : form.findChildren<QChartView *>())
                if (view->accessibleName() == "Pulse lengths")
                    description = view->accessibleDescription();
            const TExpectedPulse &first = pulses.Lengths.front();
            QStringList names;
            for (const std::string &name : first.Symbols)
                names << QString::fromStdString(name);
            QVERIFY2(description.startsWith(
                         QString("5 pulses in the last 10 minutes: 3 near %1 ms (%2), ")
                             .arg(first.LengthMs)
                             .arg(names.join(" or "))),
                     qPrintable(description));
            QVERIFY2(description.endsWith(", 1 elsewhere"), qPrintable(description));
            QCOMPARE(Text(&form, "lStation"), TitleOf(c.Station));
        }
    }

    // The station's zone: summer time where the station has it, a zone of UTC without offset.
    void TheCivilTimeReadsInTheStationsZone() {
        struct TCase {
            TStationId Station;
            bool Summer;
            const char *Text;
        };
        const TCase cases[] = {
            {TStationId::Dcf77, false, "2026-12-20 01:00:00 CET (UTC+1)"},
            {TStationId::Dcf77, true, "2026-12-20 02:00:00 CEST (UTC+2)"},
            {TStationId::Msf, false, "2026-12-20 00:00:00 GMT (UTC+0)"},
            {TStationId::Msf, true, "2026-12-20 01:00:00 BST (UTC+1)"},
            {TStationId::Wwvb, false, "2026-12-20 00:00:00 UTC"},
            {TStationId::Wwvb, true, "2026-12-20 00:00:00 UTC"},
            {TStationId::Jjy40, false, "2026-12-20 09:00:00 JST (UTC+9)"},
            {TStationId::Jjy60, false, "2026-12-20 09:00:00 JST (UTC+9)"},
        };
        for (const TCase &c : cases)
            QCOMPARE(CivilTimeText(1797724800, c.Summer, StationTable(c.Station).Scale),
                     QString(c.Text));
    }

    // On the simulated signal: choosing a station in the reception window has the simulated
    // receiver play it and the lock beside the decoder read it, so the window shows that
    // station's time locked, in its zone, and its pulses at its own lengths; without a choice,
    // DCF77 as before.
    void TheSimulatedSignalIsReadAsTheStationChosen() {
        for (const TStationCase &c : kStations) {
            if (c.Station == TStationId::Jjy40) continue; // the same pulses as JJY60
            TFakePlatform *fake = nullptr;
            TFormFixture f({}, QLocale(QLocale::English, QLocale::UnitedKingdom),
                           SimulatedOnFakeTicks(fake));
            fake = &f.Fake;
            f.ShowActive();
            f.ChoosePort("Simulated signal");
            f.Form->ShowReception();
            TReceptionForm *reception = f.Form->Reception();
            if (c.Station != TStationId::Dcf77) StationChoice(*reception, c.Name)->trigger();
            QCOMPARE(f.Form->Station(), c.Station);

            int seconds = 0;
            for (; seconds < 6 * 60; seconds += 10) {
                RunSeconds(f, 10);
                reception->Refresh();
                if (Text(reception, "lLockState") == "time locked") break;
            }
            QVERIFY2(seconds < 6 * 60, c.Name);
            RunSeconds(f, 60);
            reception->hide();
            reception->show(); // the charts drawn again at once

            QCOMPARE(Text(reception, "lLockState"), QString("time locked"));
            QCOMPARE(Text(reception, "lStation"), TitleOf(c.Station));
            // The second the lock read last: the one now, or the one before it until its pulse
            // has been read.
            const std::int64_t nowS =
                (kStartUnixMs + static_cast<std::int64_t>(seconds + 10 + 60) * 1000) / 1000;
            const QString utc = Text(reception, "lUtc");
            QVERIFY2(utc == DateTimeText(nowS) || utc == DateTimeText(nowS - 1), qPrintable(utc));
            QVERIFY2(Text(reception, "lCivil").endsWith(c.CivilZone), c.Name);

            // Every pulse drawn lies at one of the marks, and each mark has pulses.
            const TMarksShown shown = MarksShown(*reception);
            QCOMPARE(shown.LengthsMs, c.MarksMs);
            const QList<QPointF> outline = reception->HistogramOutline()->points();
            const double binMs = outline[1].x() - outline[0].x();
            std::vector<double> near(c.MarksMs.size());
            double elsewhere = 0;
            for (qsizetype i = 0; i < outline.size(); i += 2) {
                const double from = outline[i].x(), count = outline[i].y();
                bool placed = false;
                for (std::size_t m = 0; m < c.MarksMs.size() && !placed; ++m)
                    if (std::fabs(from - c.MarksMs[m]) <= binMs) {
                        near[m] += count;
                        placed = true;
                    }
                if (!placed) elsewhere += count;
            }
            for (std::size_t m = 0; m < near.size(); ++m)
                QVERIFY2(near[m] > 0, qPrintable(QString("%1 ms").arg(c.MarksMs[m])));
            double total = elsewhere;
            for (const double count : near)
                total += count;
            QVERIFY2(total > 60 && elsewhere == 0,
                     qPrintable(QString("%1 of %2 pulses elsewhere").arg(elsewhere).arg(total)));
            QVERIFY2(Text(reception, "lGoodPulses").startsWith("100 % ("),
                     qPrintable(Text(reception, "lGoodPulses")));
            // Every second read: the band of a clean signal.
            QCOMPARE(Text(reception, "lQuality"), QString("100 % (excellent)"));
        }
    }

    // A station kept from an earlier run is played by the simulated receiver from the moment the
    // port is chosen, and read by the lock beside the decoder.
    void AKeptStationIsPlayedFromTheStart() {
        TFakePlatform *fake = nullptr;
        TFormFixture f({}, QLocale(QLocale::English, QLocale::UnitedKingdom),
                       SimulatedOnFakeTicks(fake));
        fake = &f.Fake;
        QSettings(f.SettingsFile(), QSettings::IniFormat).setValue("reception/station", "jjy60");
        f.MakeWindowAgain();
        f.ShowActive();
        f.ChoosePort("Simulated signal");
        f.Form->ShowReception();
        TReceptionForm *reception = f.Form->Reception();
        QVERIFY(StationChoice(*reception, "jjy60")->isChecked());
        bool locked = false;
        for (int seconds = 0; seconds < 6 * 60 && !locked; seconds += 10) {
            RunSeconds(f, 10);
            reception->Refresh();
            locked = Text(reception, "lLockState") == "time locked";
        }
        QVERIFY(locked);
        QCOMPARE(Text(reception, "lStation"), TitleOf(TStationId::Jjy60));
        QVERIFY(Text(reception, "lCivil").endsWith(" JST (UTC+9)"));
    }

    // The choice is kept in the program's settings: the next run reads it, its lock reads that
    // station from the start, and it is checked in the menu.
    void TheChoiceIsKeptAcrossRuns() {
        TFormFixture f;
        f.ShowActive();
        f.Form->ShowReception();
        StationChoice(*f.Form->Reception(), "msf")->trigger();
        QCOMPARE(QSettings(f.SettingsFile(), QSettings::IniFormat).value("reception/station"),
                 QVariant("msf"));

        f.MakeWindowAgain();
        f.ShowActive();
        QCOMPARE(f.Form->Station(), TStationId::Msf);
        f.ChoosePort("COM1");
        f.Form->ShowReception();
        TReceptionForm *reception = f.Form->Reception();
        QVERIFY(StationChoice(*reception, "msf")->isChecked());
        QVERIFY(!StationChoice(*reception, "dcf77")->isChecked());
        // The lock of the port in use reads MSF: its figures say so, and are drawn so.
        QCOMPARE(Text(reception, "lStation"), TitleOf(TStationId::Msf));
        QCOMPARE(MarksShown(*reception).LengthsMs, std::vector<double>({100, 200, 300, 500}));
    }

    // A saved name that is no station's is not taken: DCF77 is followed, and the window says why
    // and what the names are, until a station is chosen.
    void ASavedNameThatIsNoStationsIsReported() {
        TFormFixture f;
        QSettings(f.SettingsFile(), QSettings::IniFormat).setValue("reception/station", "wwv");
        f.MakeWindowAgain();
        f.ShowActive();
        QCOMPARE(f.Form->Station(), TStationId::Dcf77);
        f.Form->ShowReception();
        TReceptionForm *reception = f.Form->Reception();
        QVERIFY(StationChoice(*reception, "dcf77")->isChecked());
        auto *note = reception->findChild<QLabel *>("lStationNote");
        QVERIFY(note->isVisible());
        QVERIFY2(note->text().contains("\"wwv\", not one of dcf77, msf, wwvb, jjy40, jjy60"),
                 qPrintable(note->text()));
        QVERIFY(note->text().contains(f.SettingsFile()));
        StationChoice(*reception, "dcf77")->trigger();
        QVERIFY(!note->isVisible());
        QCOMPARE(QSettings(f.SettingsFile(), QSettings::IniFormat).value("reception/station"),
                 QVariant("dcf77"));
    }
};

REGISTER_TEST(StationChoiceTest);
#include "StationChoiceTest.moc"
