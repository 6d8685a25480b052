// The reception window: opened from the main window's context menu and with Ctrl+R, gone and idle
// once closed, and drawing exactly the figures the statistics computed for a noisy signal.

#include "FigureLabel.h"
#include "FormFixture.h"
#include "FramePlayer.h"
#include "MainFormLayout.h"
#include "NoisyReception.h"
#include "ReceptionForm.h"
#include "TestRegistry.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QFormLayout>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPointer>
#include <QPushButton>
#include <QScatterSeries>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <QTimer>
#include <QValueAxis>

#include <cmath>

namespace {

// Counts the requests to lay a widget's children out again.
class TLayoutRequestCounter : public QObject {
public:
    // Events sent to this one widget are counted, not those of its children. Qt removes the filter
    // by itself when the counter is destroyed.
    explicit TLayoutRequestCounter(QWidget *widget) { widget->installEventFilter(this); }
    int Count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::LayoutRequest) ++Count;
        // False passes the event on, so the widget still lays itself out as it would without the
        // counter.
        return false;
    }
};

// What a screen reader is told a widget is called, through the accessibility interface it reads.
QString AccessibleName(QObject *object) {
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(object);
    return face ? face->text(QAccessible::Name) : QString();
}

} // namespace

class ReceptionWindowTest : public QObject {
    Q_OBJECT

private slots:
    void OpensFromTheContextMenuAndCtrlRAndClosingStopsItsWork() {
        TFormFixture f;
        f.ShowActive();
        // With this policy Qt builds the context menu from the widget's own actions, so checking
        // actions() checks the menu.
        QCOMPARE(f.Form->contextMenuPolicy(), Qt::ActionsContextMenu);
        const QList<QAction *> actions = f.Form->actions();
        QCOMPARE(actions.size(), 1);
        QCOMPARE(actions[0]->text(), QString::fromUtf8("Reception\u2026"));

        QTest::keyClick(f.Form.get(), Qt::Key_R, Qt::ControlModifier);
        // The QPointer turns null when the window is deleted, which is how the test sees further
        // down that closing destroys it.
        QPointer<TReceptionForm> reception = f.Form->Reception();
        QVERIFY(reception);
        QVERIFY(reception->isVisible());
        QVERIFY(reception->RefreshTimer()->isActive());
        // Without a port there is nothing to show.
        QCOMPARE(reception->findChild<QLabel *>("lLockState")->text(), "no port in use");
        // The main window keeps its designed size.
        QCOMPARE(f.Form->size(), kClientSize);

        // The offscreen platform does not move the activation to a second window by itself.
        QApplication::setActiveWindow(reception);
        QTRY_VERIFY(reception->isActiveWindow());
        QTest::keyClick(reception, Qt::Key_Escape);
        // The timer must have stopped once the key is handled, while the deletion may wait for the
        // event loop, hence the retrying check after it.
        QVERIFY(!reception->RefreshTimer()->isActive());
        QTRY_VERIFY(reception.isNull());

        // The first window is gone by now, so a non-null Reception() means that the action has
        // made a new one.
        actions[0]->trigger();
        QVERIFY(f.Form->Reception());
        QVERIFY(f.Form->Reception()->isVisible());
    }

    // With a signal the owner's wake-ups refresh it once a period; one that is not yet due, or
    // a hidden window, asks for nothing.
    void RefreshesAtTheOwnersWakeUpsOnlyWhenDue() {
        int asked = 0;
        TReceptionForm form([&asked]() -> std::optional<TReceptionFigures> {
            ++asked;
            return std::nullopt;
        });
        form.show();
        QCOMPARE(asked, 1);
        form.RefreshIfDue();
        QCOMPARE(asked, 1);
        // A refresh counts as due from kRefreshEarlyMs before the full period; the wait ends 50 ms
        // after that point.
        QTest::qWait(TReceptionForm::kRefreshMs - TReceptionForm::kRefreshEarlyMs + 50);
        form.RefreshIfDue();
        QCOMPARE(asked, 2);
        // The timer counts its period from that refresh.
        QVERIFY(form.RefreshTimer()->remainingTime() > TReceptionForm::kRefreshMs / 2);
        form.hide();
        // The same wait made the visible window due above, so the unchanged count comes from
        // hiding it.
        QTest::qWait(TReceptionForm::kRefreshMs - TReceptionForm::kRefreshEarlyMs + 50);
        form.RefreshIfDue();
        QCOMPARE(asked, 2);
    }

    void ShowsTheLockOfTheDecoderInUse() {
        TFormFixture f;
        f.ShowActive();
        f.ChoosePort("COM1");
        QVERIFY(f.Form->Dcf77());
        f.Form->ShowReception();
        QCOMPARE(f.Form->Reception()->findChild<QLabel *>("lLockState")->text(),
                 "searching for the second");
    }

    void DrawsExactlyTheFiguresOfANoisySignal() {
        const TReceptionFigures figures = NoisyReceptionFigures(3);
        QVERIFY(figures.Histogram.Total() > 1000);
        QVERIFY(figures.Deviations.size() > 1000);
        QVERIFY(figures.Time);
        TReceptionForm form([&figures] { return std::optional<TReceptionFigures>(figures); });
        form.show();

        const QList<QPointF> outline = form.HistogramOutline()->points();
        QCOMPARE(outline.size(), 2 * kHistogramBins);
        for (int bin = 0; bin < kHistogramBins; ++bin) {
            const double count = figures.Histogram.Bins[static_cast<std::size_t>(bin)];
            QCOMPARE(outline[2 * bin], QPointF(bin * 5.0, count));
            QCOMPARE(outline[2 * bin + 1], QPointF(bin * 5.0 + 5, count));
        }

        const QList<QPointF> points = form.DeviationPoints()->points();
        QCOMPARE(points.size(), static_cast<qsizetype>(figures.Deviations.size()));
        for (qsizetype i = 0; i < points.size(); ++i) {
            const TGridDeviation &d = figures.Deviations[static_cast<std::size_t>(i)];
            QCOMPARE(points[i], QPointF((d.AtMs - figures.NowMs) / 60000, d.DeviationMs));
        }

        QCOMPARE(form.ExactMinuteBars()->count(), kHourCount);
        QCOMPARE(form.LockMinuteBars()->count(), kHourCount);
        QList<QPointF> quality;
        int hoursWithMinutes = 0;
        for (int i = 0; i < kHourCount; ++i) {
            const THourCounts &hour = figures.Hours[static_cast<std::size_t>(i)];
            QCOMPARE(form.ExactMinuteBars()->at(i), hour.ExactMinutes);
            QCOMPARE(form.LockMinuteBars()->at(i), hour.LockMinutes);
            if (hour.MeanQuality()) quality.append({double(i), *hour.MeanQuality() * 100});
            if (hour.LockMinutes > 0 && hour.ExactMinutes > 0) ++hoursWithMinutes;
        }
        QCOMPARE(form.QualityLine()->points(), quality);
        QVERIFY(hoursWithMinutes >= 3);

        const auto text = [&form](const char *name) {
            return form.findChild<QLabel *>(name)->text();
        };
        QCOMPARE(text("lLockState"), figures.State == TLockState::TimeLocked
                                         ? "time locked"
                                         : "holdover: the time carried by the second lock");
        QVERIFY(text("lQuality")
                    .startsWith(QString::number(std::lround(figures.Quality * 100)) + " % ("));
        const QDateTime utc = QDateTime::fromSecsSinceEpoch(figures.Time->Utc, QTimeZone::utc());
        QCOMPARE(text("lUtc"), utc.toString("yyyy-MM-dd HH:mm:ss"));
        QCOMPARE(text("lCivil"),
                 utc.addSecs(3600).toString("yyyy-MM-dd HH:mm:ss") + " CET (UTC+1)");
        QCOMPARE(text("lClockOffset"), QString("+%1 ms (ahead of the received time)")
                                           .arg(figures.Time->ClockOffsetMs, 0, 'f', 1));
        // The charts tell a screen reader what they show.
        const auto views = form.findChildren<QChartView *>();
        QCOMPARE(views.size(), 3);
        for (const QChartView *view : views) {
            QVERIFY(!view->accessibleName().isEmpty());
            QVERIFY(!view->accessibleDescription().isEmpty());
            QCOMPARE(view->focusPolicy(), Qt::StrongFocus);
        }
    }

    // A figure that changes every second lays its window out once, not at every change; a text
    // longer than any it was fitted to widens it so that the whole text shows.
    void FiguresChangeWithoutLayingTheWindowOutAgain() {
        QWidget window;
        auto *form = new QFormLayout(&window);
        auto *figure = new TFigureLabel("UTC", "--");
        form->addRow("UTC:", figure);
        figure->FitTo({"2026-12-16 23:59:59", "--"});
        window.show();
        QCoreApplication::processEvents();

        TLayoutRequestCounter requests(&window);
        for (const char *text : {"2026-12-16 14:00:01", "--", "2026-12-16 14:00:02"})
            figure->Show(text);
        QCoreApplication::processEvents();
        QCOMPARE(requests.Count, 0);
        QCOMPARE(figure->text(), "2026-12-16 14:00:02");
        QVERIFY(figure->width() >= figure->sizeHint().width());

        const QString longer = "2026-12-16 14:00:02, and a good deal more than was fitted";
        figure->Show(longer);
        QCOMPARE(figure->text(), longer);
        QVERIFY(figure->width() >= figure->sizeHint().width());
    }

    // The day's chart is drawn again when it would look otherwise, and only then: a minute more,
    // or the hour's mean quality moving to another whole percent, not a smaller move of it.
    void TheDayIsDrawnAgainOnlyWhenItLooksOtherwise() {
        TReceptionForm form([] { return std::nullopt; });
        TReceptionFigures figures;
        figures.Hours.push_back({1798761600, 10, 12, 0.501 * 600, 600});
        form.ShowFigures(figures);
        QSignalSpy redrawn(form.QualityLine(), &QXYSeries::pointsReplaced);
        struct TCase {
            const char *Change;
            int ExactMinutes, LockMinutes;
            double Quality;
            bool Redrawn;
        };
        const TCase cases[] = {
            {"the same", 10, 12, 0.501, false},
            {"a smaller move of the quality", 10, 12, 0.504, false},
            {"the quality to another percent", 10, 12, 0.512, true},
            {"a minute more of the lock", 10, 13, 0.512, true},
            {"a minute more of the exact decoder", 11, 13, 0.512, true},
        };
        for (const TCase &c : cases) {
            redrawn.clear();
            figures.Hours[0] = {1798761600, c.ExactMinutes, c.LockMinutes, c.Quality * 600, 600};
            form.ShowFigures(figures);
            QVERIFY2((redrawn.count() > 0) == c.Redrawn, c.Change);
            QCOMPARE(form.LockMinuteBars()->at(0), c.LockMinutes);
        }
    }

    // The lock's time reads in UTC and in the transmitter's zone of that time, across the day's,
    // the year's and a leap day's ends.
    // The quality names the band it lies in, as dcf77d's status and metrics do, and its tooltip
    // says what the band means for the time.
    void TheQualityNamesItsBand() {
        TReceptionFigures figures = NoisyReceptionFigures(1);
        TReceptionForm form([&figures] { return std::optional<TReceptionFigures>(figures); });
        form.show();
        const struct {
            double Quality;
            const char *Text, *Meaning;
        } cases[] = {
            {1.0, "100 % (excellent)", "each minute is read from its own pulses"},
            {0.9, "90 % (excellent)", "each minute is read from its own pulses"},
            {0.894, "89 % (usable)", "the lock reads the time every minute"},
            {0.6, "60 % (usable)", "the lock reads the time every minute"},
            {0.45, "45 % (carrying)", "the lock is carrying the time"},
            {0.1, "10 % (too weak)", "too few pulses are read"},
        };
        auto *quality = form.findChild<QLabel *>("lQuality");
        for (const auto &c : cases) {
            figures.Quality = c.Quality;
            form.Refresh();
            QCOMPARE(quality->text(), QString(c.Text));
            QVERIFY2(quality->toolTip().contains(c.Meaning), c.Text);
        }
    }

    void TheTimeReadsInUtcAndInTheTransmittersZone() {
        TReceptionForm form([] { return std::nullopt; });
        struct TCase {
            std::int64_t Utc;
            bool Summer;
            const char *UtcText, *CivilText;
        };
        const TCase cases[] = {
            {1797724800, false, "2026-12-20 00:00:00", "2026-12-20 01:00:00 CET (UTC+1)"},
            {1798761599, false, "2026-12-31 23:59:59", "2027-01-01 00:59:59 CET (UTC+1)"},
            {1964123999, true, "2032-03-28 21:59:59", "2032-03-28 23:59:59 CEST (UTC+2)"},
            {1964124000, true, "2032-03-28 22:00:00", "2032-03-29 00:00:00 CEST (UTC+2)"},
            {1330559999, false, "2012-02-29 23:59:59", "2012-03-01 00:59:59 CET (UTC+1)"},
        };
        for (const TCase &c : cases) {
            TReceptionFigures figures;
            figures.State = TLockState::TimeLocked;
            figures.Time = TLockedTime{c.Utc, c.Summer, 0};
            form.ShowFigures(figures);
            QCOMPARE(form.findChild<QLabel *>("lUtc")->text(), QString(c.UtcText));
            QCOMPARE(form.findChild<QLabel *>("lCivil")->text(), QString(c.CivilText));
        }
    }

    // The pulse-length axis reaches a tenth above the highest bin, on a step of 10, 20, 50, 100,
    // ..., so that it stays put while the peaks grow; the marks at 100 and 200 ms reach its top.
    void TheHistogramsTopStepsOneTwoFiveAboveTheHighestBin() {
        TReceptionForm form([] { return std::nullopt; });
        const std::pair<std::uint32_t, double> cases[] = {
            {0, 10}, {9, 10}, {10, 20}, {18, 20}, {19, 50}, {45, 50}, {46, 100}, {455, 1000}};
        for (const auto &[highest, top] : cases) {
            TReceptionFigures figures;
            figures.Histogram.Bins[20] = highest;
            form.ShowFigures(figures);
            QChart *chart = nullptr;
            for (QChartView *view : form.findChildren<QChartView *>())
                if (view->accessibleName() == "Pulse lengths") chart = view->chart();
            QVERIFY(chart);
            const auto axes = chart->axes(Qt::Vertical);
            QCOMPARE(axes.size(), 1);
            QCOMPARE(static_cast<QValueAxis *>(axes[0])->max(), top);
            int marks = 0;
            for (QAbstractSeries *series : chart->series()) {
                auto *line = qobject_cast<QLineSeries *>(series);
                if (!line || line == form.HistogramOutline() || line->count() != 2 ||
                    line->at(0).x() == 0)
                    continue;
                ++marks;
                QCOMPARE(line->at(1).y(), top);
            }
            QCOMPARE(marks, 2);
        }
    }

    // Each pulse start is drawn as a green dot where it lies, and nothing is drawn where none lies.
    void ThePulseStartsShowAsDotsWhereTheyLie() {
        TReceptionFigures figures;
        figures.NowMs = 3'600'000;
        const QPointF starts[] = {{-5, 0}, {-2, 12}, {-7.5, -9}}; // minutes ago, ms
        for (const QPointF &start : starts)
            figures.Deviations.push_back({figures.NowMs + start.x() * 60'000, start.y()});
        TReceptionForm form([&figures] { return std::optional<TReceptionFigures>(figures); });
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QChartView *view = nullptr;
        for (QChartView *candidate : form.findChildren<QChartView *>())
            if (candidate->chart()->series().contains(form.DeviationPoints())) view = candidate;
        QVERIFY(view);
        const QImage picture = view->grab().toImage();
        const auto green = [&](const QPointF &at) {
            const QPoint pixel =
                view->mapFromScene(view->chart()->mapToPosition(at, form.DeviationPoints()));
            const QColor c = picture.pixelColor(pixel);
            return c.green() > c.red() + 40 && c.green() > c.blue() + 40;
        };
        for (const QPointF &start : starts)
            QVERIFY2(green(start), qPrintable(QString("%1 %2").arg(start.x()).arg(start.y())));
        for (const QPointF &none : {QPointF(-3.5, -12), QPointF(-8.5, 10)})
            QVERIFY(!green(none));
    }

    // A figure takes the focus, which would have a label paint through a text document; it draws
    // the very pixels of a plain label all the same, with the focus and without.
    void AFigureDrawsAsAPlainLabel() {
        QWidget window;
        auto *layout = new QFormLayout(&window);
        auto *figure = new TFigureLabel("UTC", "--");
        auto *plain = new QLabel("--");
        layout->addRow("UTC:", figure);
        layout->addRow("UTC:", plain);
        for (QLabel *label : {static_cast<QLabel *>(figure), plain})
            label->setFixedSize(340, 24);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const char *const texts[] = {
            "2026-12-16 14:00:01",
            "2027-01-01 00:00:01 CEST (UTC+2)",
            "+37.5 ms (ahead of the received time)",
            "\u221212.0 ms (behind the received time)", // a minus sign
            "second locked, reading the minutes",
            "--",
            "\U0001F4E1 12",   // a character beyond 16 bits
            "\u05d0\u05d1 12", // right to left
        };
        for (const char *text : texts) {
            figure->Show(QString::fromUtf8(text));
            plain->setText(QString::fromUtf8(text));
            QVERIFY2(figure->grab().toImage() == plain->grab().toImage(), text);
        }
        figure->Show("2026-12-16 14:00:01");
        figure->setFocus();
        QTRY_VERIFY(figure->hasFocus());
        plain->setText(figure->text());
        QCOMPARE(figure->grab().toImage(), plain->grab().toImage());
    }

    // A screen reader hears each figure's caption and its value, the value as it changes, as it
    // hears the main window's labels' texts.
    void EachFigureReadsItsCaptionAndValueToAScreenReader() {
        TReceptionFigures figures = NoisyReceptionFigures(3);
        TReceptionForm form([&figures] { return std::optional<TReceptionFigures>(figures); });
        form.show();
        struct TCase {
            const char *Name, *Caption;
        };
        const TCase cases[] = {
            {"lLockState", "Time lock"},
            {"lQuality", "Quality"},
            {"lUtc", "UTC"},
            {"lCivil", "Civil time"},
            {"lClockOffset", "Computer clock"},
            {"lGoodPulses", "Good pulses"},
            {"lRecentStarts", "Pulse starts"},
        };
        for (const TCase &c : cases) {
            auto *figure = form.findChild<QLabel *>(c.Name);
            QVERIFY2(figure->text() != "--", c.Name);
            QCOMPARE(AccessibleName(figure), QString(c.Caption) + ": " + figure->text());
        }
        figures.State = TLockState::Holdover;
        figures.Quality /= 2;
        figures.Time->Utc += 1;
        figures.Time->ClockOffsetMs += 1;
        figures.Recent.GoodPulses -= 1;
        *figures.Recent.HalfStartsWithinMs += 1;
        form.Refresh();
        for (const TCase &c : cases) {
            auto *figure = form.findChild<QLabel *>(c.Name);
            QCOMPARE(AccessibleName(figure), QString(c.Caption) + ": " + figure->text());
        }
        QCOMPARE(AccessibleName(form.findChild<QLabel *>("lLockState")),
                 "Time lock: holdover: the time carried by the second lock");
    }

    // The last minute's figures are drawn at every refresh, not only with the charts: they follow
    // the antenna within a second or two.
    void TheLastMinuteIsShownAtEveryRefresh() {
        TReceptionFigures figures;
        TReceptionForm form([&figures] { return std::optional<TReceptionFigures>(figures); });
        form.show(); // the first refresh, charts and all
        struct TCase {
            int Seconds, Pulses, Good, Starts;
            double HalfWithinMs; // 0: no second locked
            const char *GoodText, *StartsText;
        };
        const TCase cases[] = {
            {60, 59, 59, 59, 2.5, "100 % (59 of 59 expected)",
             "half within 2.5 ms of the second (59 starts)"},
            {60, 120, 30, 110, 40, "25 % (30 of 120 seen)",
             "half within 40.0 ms of the second (110 starts)"},
            {60, 20, 20, 0, 0, "34 % (20 of 59 expected)", "--"},
            {12, 12, 11, 12, 1.25, "92 % (11 of 12 expected)",
             "half within 1.3 ms of the second (12 starts)"},
            {0, 0, 0, 0, 0, "--", "--"},
        };
        for (const TCase &c : cases) {
            figures.Recent = {c.Seconds, c.Pulses, c.Good, c.Starts, std::nullopt};
            if (c.HalfWithinMs > 0) figures.Recent.HalfStartsWithinMs = c.HalfWithinMs;
            form.Refresh();
            QCOMPARE(form.findChild<QLabel *>("lGoodPulses")->text(), c.GoodText);
            QCOMPARE(form.findChild<QLabel *>("lRecentStarts")->text(), c.StartsText);
        }
    }

    // "Start afresh" asks the owner to forget the statistics and draws what comes after at once,
    // the charts too; with no port in use there is nothing to start afresh.
    void StartingAfreshDrawsTheFreshStatisticsAtOnce() {
        std::optional<TReceptionFigures> figures = NoisyReceptionFigures(0.5);
        int asked = 0;
        TReceptionForm form([&figures] { return figures; });
        form.OnStartAfresh = [&] {
            ++asked;
            figures = TReceptionFigures{};
        };
        form.show();
        auto *button = form.findChild<QPushButton *>("bStartAfresh");
        QVERIFY(button);
        QVERIFY(button->isEnabled());
        form.Refresh(); // a refresh without the charts
        const auto pulsesDrawn = [&form] {
            double sum = 0;
            for (const QPointF &point : form.HistogramOutline()->points())
                sum += point.y();
            return sum;
        };
        QVERIFY(pulsesDrawn() > 0);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(asked, 1);
        QCOMPARE(pulsesDrawn(), 0.0);
        QVERIFY(form.DeviationPoints()->points().isEmpty());
        QCOMPARE(form.findChild<QLabel *>("lGoodPulses")->text(), "--");

        figures.reset();
        form.Refresh();
        QVERIFY(!button->isEnabled());
    }

    // In the main window, it forgets the statistics of the port in use.
    void StartingAfreshForgetsThePortsStatistics() {
        TFormFixture f;
        f.ShowActive();
        TFramePlayer player(f.Fake, 1'530'628'500'000); // 2018-07-03 14:35 UTC
        player.Minutes = {CodeOf(2018, 7, 3, 16, 36)};
        f.ChoosePort("COM3");
        player.RunToSecondReported(0, 20);
        f.Form->ShowReception();
        auto *good = f.Form->Reception()->findChild<QLabel *>("lGoodPulses");
        QVERIFY(good->text().startsWith("100 % ("));
        QTest::mouseClick(f.Form->Reception()->findChild<QPushButton *>("bStartAfresh"),
                          Qt::LeftButton);
        QCOMPARE(good->text(), "--");
    }

    // Every chart names what it draws in its legend: the day's grey, blue and red among them.
    void EveryChartHasALegend() {
        TReceptionForm form(
            [] { return std::optional<TReceptionFigures>(NoisyReceptionFigures(1)); });
        form.show();
        struct TCase {
            const char *Chart;
            QStringList Entries;
        };
        const TCase cases[] = {
            {"Pulse lengths",
             {"pulses by length", "where 0 bits (100 ms) and 1 bits (200 ms) belong"}},
            {"Pulse starts against the second", {"a pulse's start less its second's"}},
            {"Last 24 hours", {"minutes, exact decoder", "minutes, time lock", "mean quality (%)"}},
        };
        for (const TCase &c : cases) {
            QChart *chart = nullptr;
            for (QChartView *view : form.findChildren<QChartView *>())
                if (view->accessibleName() == c.Chart) chart = view->chart();
            QVERIFY2(chart, c.Chart);
            QVERIFY2(chart->legend()->isVisible(), c.Chart);
            QStringList entries;
            for (QLegendMarker *marker : chart->legend()->markers())
                if (marker->isVisible()) entries << marker->label();
            QCOMPARE(entries, c.Entries);
        }
    }

    // With no port in use the day's chart reads as it will: the 24 hours up to the computer
    // clock's current one, with nothing counted.
    void WithNoPortTheDaysAxisReadsTheLast24Hours() {
        TReceptionForm form([] { return std::nullopt; });
        form.show();
        QBarCategoryAxis *hours = nullptr;
        for (QChartView *view : form.findChildren<QChartView *>())
            if (view->accessibleName() == "Last 24 hours")
                hours =
                    qobject_cast<QBarCategoryAxis *>(view->chart()->axes(Qt::Horizontal).value(0));
        QVERIFY(hours);
        const QStringList categories = hours->categories();
        QCOMPARE(categories.size(), kHourCount);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (int i = 0; i < kHourCount; ++i)
            QCOMPARE(categories[i], now.addSecs((i - kHourCount + 1) * 3600).toString("HH"));
        QCOMPARE(form.LockMinuteBars()->count(), kHourCount);
        QCOMPARE(form.LockMinuteBars()->sum(), 0.0);
    }

    // A figure is taken away whole, from the keyboard while it has the focus or from its context
    // menu; the keyboard reaches every figure.
    void EachFigureIsCopiedWholeFromTheKeyboardOrItsMenu() {
        const TReceptionFigures figures = NoisyReceptionFigures(3);
        TReceptionForm form([&figures] { return std::optional<TReceptionFigures>(figures); });
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        for (const char *name : {"lLockState", "lQuality", "lUtc", "lCivil", "lClockOffset"}) {
            auto *figure = form.findChild<TFigureLabel *>(name);
            QVERIFY2(figure, name);
            QCOMPARE(figure->focusPolicy(), Qt::StrongFocus);
            QCOMPARE(figure->contextMenuPolicy(), Qt::ActionsContextMenu);

            QApplication::clipboard()->clear();
            figure->setFocus();
            QTRY_VERIFY(figure->hasFocus());
            QTest::keyClick(figure, Qt::Key_C, Qt::ControlModifier);
            QCOMPARE(QApplication::clipboard()->text(), figure->text());

            QApplication::clipboard()->clear();
            const QList<QAction *> menu = figure->actions();
            QCOMPARE(menu.size(), 1);
            QCOMPARE(menu[0]->text(), "Copy");
            menu[0]->trigger();
            QCOMPARE(QApplication::clipboard()->text(), figure->text());
        }
        QVERIFY(form.findChild<TFigureLabel *>("lUtc")->text().startsWith("2026-12-15 "));
    }
};

REGISTER_TEST(ReceptionWindowTest);
#include "ReceptionWindowTest.moc"
