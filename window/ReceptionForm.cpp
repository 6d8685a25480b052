#include "ReceptionForm.h"

#include "FigureLabel.h"
#include "QualityBand.h"
#include "StationTexts.h"

#include <QAction>
#include <QActionGroup>
#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMenu>
#include <QPainter>
#include <QPen>
#include <QPushButton>
#include <QScatterSeries>
#include <QShortcut>
#include <QTimeZone>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr double kMinuteMs = 60000;
const QSize kInitialSize(1000, 760);

struct TStateText {
    TLockState State;
    const char *Text;
};
constexpr TStateText kStateTexts[] = {
    {TLockState::Searching, "searching for the second"},
    {TLockState::SecondLocked, "second locked, reading the minutes"},
    {TLockState::TimeLocked, "time locked"},
    {TLockState::Holdover, "holdover: the time carried by the second lock"},
};

QString StateText(TLockState state) {
    for (const TStateText &row : kStateTexts)
        if (row.State == state) return QString::fromLatin1(row.Text);
    return {};
}

constexpr int kDeviationDot = 5; // pixels across
const QColor kDeviationColor(40, 120, 60);

// A pulse start's dot, antialiased once here rather than at every point.
QImage DeviationDot() {
    QImage dot(kDeviationDot, kDeviationDot, QImage::Format_ARGB32_Premultiplied);
    dot.fill(Qt::transparent);
    QPainter painter(&dot);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kDeviationColor);
    painter.drawEllipse(QRectF(0, 0, kDeviationDot, kDeviationDot));
    return dot;
}

QChartView *NewChartView(QChart *chart, const QString &name) {
    chart->setMargins(QMargins(4, 4, 4, 4));
    // The chart's own background, a rounded antialiased panel, is filled by Qt in slices handed
    // to a pool of threads, some 40 thread wake-ups for each redraw; the view's plain white
    // (the light chart theme's) is one fill on the window's thread.
    chart->setBackgroundVisible(false);
    auto *view = new QChartView(chart);
    view->setBackgroundBrush(Qt::white);
    view->setAccessibleName(name);
    // In the tab order, so that a screen reader reaches each chart and reads its summary.
    view->setFocusPolicy(Qt::StrongFocus);
    return view;
}

// The theme's pen made a hairline: one pixel wide whatever the scale, which at the charts' scale
// of one draws the very same pixels. Where a line item's pen has a width, Qt traces its outline
// through a path stroker whenever it asks where the line lies; with a hairline it takes the line's
// own ends. The axes' lines, ticks and grid lines asked that some 250 times a redraw.
QPen Hairline(QPen pen) {
    pen.setWidthF(0);
    return pen;
}

// After the axes are added: adding one gives it the theme's pens.
void DrawAxesWithHairlines(QChart *chart) {
    for (QAbstractAxis *axis : chart->axes()) {
        axis->setLinePen(Hairline(axis->linePen()));
        axis->setGridLinePen(Hairline(axis->gridLinePen()));
        axis->setMinorGridLinePen(Hairline(axis->minorGridLinePen()));
    }
}

QValueAxis *NewValueAxis(const QString &title, double from, double to, int ticks) {
    auto *axis = new QValueAxis;
    axis->setTitleText(title);
    axis->setRange(from, to);
    axis->setTickCount(ticks);
    axis->setLabelFormat("%.0f");
    return axis;
}

// The histogram's top: a tenth above the highest bin, the next of 10, 20, 50, 100, 200, ...
double HistogramTop(std::uint32_t highest) {
    for (double decade = 10;; decade *= 10)
        for (double step : {1.0, 2.0, 5.0})
            if (step * decade >= highest * 1.1) return step * decade;
}

// "93 % (excellent)": the share of pulses read and the band it lies in, the words dcf77d's
// status and metrics use.
QString QualityText(double quality) {
    return QString("%1 % (%2)")
        .arg(std::lround(quality * 100))
        .arg(QString::fromUtf8(QualityBandOf(quality).Name));
}

QString SignedMs(double ms) {
    return (ms >= 0 ? QStringLiteral("+") : QStringLiteral("\u2212")) +
           QString::number(std::fabs(ms), 'f', 1) + " ms";
}

// The station's zone, as its table names it: "CET (UTC+1)" for DCF77 in winter.
QString CivilText(TStationId station, std::int64_t utcS, bool summerTime) {
    return CivilTimeText(utcS, summerTime, StationTable(station).Scale);
}

QString TitleOf(TStationId station) {
    const std::string_view title = StationTable(station).Title;
    return QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
}

// Where a user of another station would look: the main window stays DCF77's.
constexpr const char *kMainWindowStaysDcf77 =
    "The main window's bit legend and its exact decoder read DCF77 only, as designed; the time "
    "lock, the figures and the charts here follow the station chosen.";

QString OffsetText(double ms) {
    return SignedMs(ms) +
           (ms >= 0 ? " (ahead of the received time)" : " (behind the received time)");
}

// The good pulses' share and what it is of: the pulses expected, or those seen where spikes
// brought more.
QString GoodPulsesText(int percent, int good, int of, bool ofSeen) {
    return QString("%1 % (%2 of %3 %4)")
        .arg(percent)
        .arg(good)
        .arg(of)
        .arg(ofSeen ? "seen" : "expected");
}

QString GoodPulsesText(const TRecentReception &recent) {
    if (recent.Seconds == 0) return "--";
    const bool ofSeen = recent.Pulses > recent.ExpectedPulses();
    return GoodPulsesText(static_cast<int>(std::lround(recent.GoodShare() * 100)),
                          recent.GoodPulses, ofSeen ? recent.Pulses : recent.ExpectedPulses(),
                          ofSeen);
}

QString RecentStartsText(double halfWithinMs, int starts) {
    return QString("half within %1 ms of the second (%2 starts)")
        .arg(halfWithinMs, 0, 'f', 1)
        .arg(starts);
}

QString RecentStartsText(const TRecentReception &recent) {
    if (!recent.HalfStartsWithinMs) return "--";
    return RecentStartsText(*recent.HalfStartsWithinMs, recent.Starts);
}

// The legend above the plot, where it takes no room from the axes.
void ShowLegend(QChart *chart) {
    chart->legend()->setVisible(true);
    chart->legend()->setAlignment(Qt::AlignTop);
}

// A day with nothing counted, the last hour the computer clock's current one: the chart's hours
// before any port is in use, so that its axis reads as it will.
std::vector<THourCounts> EmptyDayUntil(std::int64_t nowUnixS) {
    std::vector<THourCounts> day(kHourCount);
    const std::int64_t lastHour = nowUnixS / 3600 * 3600;
    for (int i = 0; i < kHourCount; ++i)
        day[static_cast<std::size_t>(i)].StartUnixS = lastHour - (kHourCount - 1 - i) * 3600;
    return day;
}

} // namespace

TReceptionForm::TReceptionForm(TFigureSource source, QWidget *parent)
    : QWidget(parent, Qt::Window), FSource(std::move(source)) {
    setObjectName("ReceptionForm");
    setWindowTitle("Reception");
    setAccessibleName("Reception");
    resize(kInitialSize);

    auto *figures = new QFormLayout;
    auto *recent = new QFormLayout;
    auto addRow = [&](QFormLayout *form, const char *name, const QString &caption) {
        auto *value = new TFigureLabel(caption, "--");
        value->setObjectName(QString::fromLatin1(name));
        auto *label = new QLabel(caption + ":");
        label->setBuddy(value);
        form->addRow(label, value);
        return value;
    };
    FStationText = addRow(figures, "lStation", "Station");
    FState = addRow(figures, "lLockState", "Time lock");
    FQualityText = addRow(figures, "lQuality", "Quality");
    FUtc = addRow(figures, "lUtc", "UTC");
    FCivil = addRow(figures, "lCivil", "Civil time");
    FOffset = addRow(figures, "lClockOffset", "Computer clock");
    FGoodPulses = addRow(recent, "lGoodPulses", "Good pulses");
    FRecentStarts = addRow(recent, "lRecentStarts", "Pulse starts");
    FitFiguresToTheirTexts();

    FStationNote = new QLabel;
    FStationNote->setObjectName("lStationNote");
    FStationNote->setWordWrap(true);
    FStationNote->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *lockColumn = new QVBoxLayout;
    lockColumn->addLayout(figures);
    lockColumn->addWidget(FStationNote);
    lockColumn->addStretch();

    auto *grid = new QGridLayout(this);
    grid->addLayout(lockColumn, 0, 0);
    grid->addWidget(BuildRecent(recent), 0, 1);
    grid->addWidget(BuildHistogram(), 1, 0);
    grid->addWidget(BuildDeviations(), 1, 1);
    grid->addWidget(BuildHours(), 2, 0, 1, 2);
    grid->setRowStretch(1, 1);
    grid->setRowStretch(2, 1);

    FTimer = new QTimer(this);
    FTimer->setObjectName("ReceptionRefresh");
    // A little over the period: with a signal, the owner's wake-up comes first.
    FTimer->setInterval(kRefreshMs + kRefreshEarlyMs);
    connect(FTimer, &QTimer::timeout, this, [this] { Refresh(); });

    BuildStationMenu();
    SetStation(TStationId::Dcf77);

    // Escape and the key that opened it close it again.
    for (const QKeySequence &key : {QKeySequence(Qt::Key_Escape), QKeySequence("Ctrl+R")})
        connect(new QShortcut(key, this), &QShortcut::activated, this, &QWidget::close);
}

// The last minute, for aiming: it follows a turn of the antenna within a second or two, where
// the charts below take minutes. Starting afresh clears the charts as well.
QGroupBox *TReceptionForm::BuildRecent(QFormLayout *figures) {
    auto *box = new QGroupBox(QString("Now: the last %1 seconds").arg(kRecentSeconds));
    box->setObjectName("gbRecent");
    auto *layout = new QVBoxLayout(box);
    layout->addLayout(figures);
    FStartAfresh = new QPushButton("Start afresh");
    FStartAfresh->setObjectName("bStartAfresh");
    FStartAfresh->setToolTip("Forget the statistics so far and count from now, as after "
                             "moving the antenna; the time lock goes on");
    FStartAfresh->setEnabled(false);
    connect(FStartAfresh, &QPushButton::clicked, this, [this] { StartAfresh(); });
    layout->addWidget(FStartAfresh, 0, Qt::AlignLeft);
    layout->addStretch();
    return box;
}

void TReceptionForm::StartAfresh() {
    if (OnStartAfresh) OnStartAfresh();
    FRefreshes = 0; // the charts at once, empty
    Refresh();
}

QChartView *TReceptionForm::BuildHistogram() {
    auto *chart = new QChart;
    chart->setTitle("Pulse lengths, last 10 minutes");
    // An area series does not own the lines that bound it: the chart does.
    FHistogram = new QLineSeries(chart);
    FHistogramBase = new QLineSeries(chart);
    auto *area = new QAreaSeries(FHistogram, FHistogramBase);
    area->setName("pulses by length");
    area->setColor(QColor(70, 110, 180));
    area->setBorderColor(QColor(40, 70, 130));
    chart->addSeries(area);
    FHistogramX = NewValueAxis("pulse length (ms)", 0, 300, 7);
    FHistogramY = NewValueAxis("pulses", 0, HistogramTop(0), 6);
    chart->addAxis(FHistogramX, Qt::AlignBottom);
    chart->addAxis(FHistogramY, Qt::AlignLeft);
    area->attachAxis(FHistogramX);
    area->attachAxis(FHistogramY);
    DrawAxesWithHairlines(chart);
    ShowLegend(chart);
    FHistogramChart = chart;
    // Only level and upright lines, as sharp without antialiasing, which took some 45 % of the
    // three charts' redraw.
    FHistogramView = NewChartView(chart, "Pulse lengths");
    ShowMarksOf(TStationId::Dcf77);
    return FHistogramView;
}

// The marks where the station's pulses belong, one at each length its symbols' pulses have
// (DCF77: 100 and 200 ms), all one entry of the legend; the length axis as long as its bins.
void TReceptionForm::ShowMarksOf(TStationId station) {
    if (!FMarks.empty() && station == FMarksStation) return;
    FMarksStation = station;
    for (QLineSeries *mark : FMarks) {
        FHistogramChart->removeSeries(mark);
        delete mark;
    }
    FMarks.clear();
    const TStationPulses &pulses = StationPulses(station);
    const double span = pulses.HistogramSpanMs();
    FHistogramBase->replace({{0, 0}, {span, 0}});
    FHistogramX->setRange(0, span);
    const double top = FHistogramY->max();
    for (const TExpectedPulse &pulse : pulses.Lengths) {
        auto *mark = new QLineSeries;
        QPen pen(QColor(200, 60, 40));
        pen.setStyle(Qt::DashLine);
        pen.setWidth(2);
        mark->setPen(pen);
        mark->append({{double(pulse.LengthMs), 0}, {double(pulse.LengthMs), top}});
        FHistogramChart->addSeries(mark);
        mark->attachAxis(FHistogramX);
        mark->attachAxis(FHistogramY);
        FMarks.push_back(mark);
    }
    if (FMarks.empty()) return;
    FMarks.front()->setName(ExpectedPulsesLegend(pulses));
    // A narrow chart cuts a long legend short (MSF names four lengths): the whole of it shows
    // when the mouse rests on the chart.
    FHistogramView->setToolTip(ExpectedPulsesLegend(pulses));
    for (std::size_t i = 1; i < FMarks.size(); ++i)
        FHistogramChart->legend()->markers(FMarks[i]).front()->setVisible(false);
}

// The stations by their titles in the window's context menu, the one followed checked.
void TReceptionForm::BuildStationMenu() {
    FStationMenu = new QMenu("Station", this);
    FStationMenu->setObjectName("mStation");
    FStationMenu->setToolTipsVisible(true);
    auto *group = new QActionGroup(FStationMenu);
    for (const TStationId station : kAllStations) {
        QAction *choice = FStationMenu->addAction(TitleOf(station));
        const std::string_view name = StationTable(station).Name;
        choice->setObjectName(
            "aStation_" + QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
        choice->setCheckable(true);
        choice->setToolTip(QString::fromLatin1(kMainWindowStaysDcf77));
        group->addAction(choice);
        connect(choice, &QAction::triggered, this, [this, station] { ChooseStation(station); });
        FStationChoices.push_back({station, choice});
    }
    QAction *menu = FStationMenu->menuAction();
    menu->setObjectName("aStation");
    menu->setToolTip(QString::fromLatin1(kMainWindowStaysDcf77));
    addAction(menu);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

void TReceptionForm::SetStation(TStationId station) {
    FStation = station;
    FStationProblem.clear();
    for (const auto &[id, choice] : FStationChoices)
        choice->setChecked(id == station);
    ShowStationNote();
}

void TReceptionForm::ShowStationProblem(const QString &problem) {
    FStationProblem = problem;
    ShowStationNote();
}

// For another station than DCF77 the window says that the main window stays DCF77's; a problem
// with the saved choice comes first.
void TReceptionForm::ShowStationNote() {
    QStringList lines;
    if (!FStationProblem.isEmpty()) lines << FStationProblem;
    if (FStation != TStationId::Dcf77) lines << QString::fromLatin1(kMainWindowStaysDcf77);
    FStationNote->setText(lines.join('\n'));
    FStationNote->setVisible(!lines.isEmpty());
}

void TReceptionForm::ChooseStation(TStationId station) {
    SetStation(station);
    if (OnStationChosen) OnStationChosen(station);
    FRefreshes = 0; // the charts at once, of the station chosen
    Refresh();
}

QChartView *TReceptionForm::BuildDeviations() {
    auto *chart = new QChart;
    chart->setTitle("Pulse starts against the second");
    FDeviations = new QScatterSeries;
    FDeviations->setName("a pulse's start less its second's");
    FDeviations->setMarkerSize(kDeviationDot);
    FDeviations->setColor(kDeviationColor);
    FDeviations->setBorderColor(Qt::transparent);
    // Drawn as one small picture at each point: as markers of their own, ten minutes of pulse
    // starts (600 points, thousands with noise) were a graphics item each, and the chart's
    // redraw took two and a half times as long.
    FDeviations->setLightMarker(DeviationDot());
    // With a picture, Qt Charts still keeps a marker item for every point, in transparent ink
    // under the picture, which the scene paints and tracks at every redraw: with the thousand
    // and more points of a noisy signal, the three charts' redraw took 8.7 million instructions
    // with them and 4.9 million without. Hidden, they are neither painted nor tracked; the
    // pictures are drawn whether the points are "visible" or not, and look the same.
    FDeviations->setPointsVisible(false);
    chart->addSeries(FDeviations);
    auto *x = NewValueAxis("minutes ago", -kDeviationMinutes, 0, kDeviationMinutes / 2 + 1);
    FDeviationY = NewValueAxis("start (ms; late +, early \u2212)", -20, 20, 5);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(FDeviationY, Qt::AlignLeft);
    FDeviations->attachAxis(x);
    FDeviations->attachAxis(FDeviationY);
    DrawAxesWithHairlines(chart);
    ShowLegend(chart);
    // The dots are antialiased in their picture; the rest, level and upright lines, is as sharp
    // without.
    FDeviationView = NewChartView(chart, "Pulse starts against the second");
    return FDeviationView;
}

QChartView *TReceptionForm::BuildHours() {
    auto *chart = new QChart;
    chart->setTitle("Last 24 hours");
    FExactBars = new QBarSet("minutes, exact decoder");
    FLockBars = new QBarSet("minutes, time lock");
    FExactBars->setColor(QColor(150, 150, 150));
    FLockBars->setColor(QColor(70, 110, 180));
    auto *bars = new QBarSeries;
    bars->append(FExactBars);
    bars->append(FLockBars);
    chart->addSeries(bars);
    FQuality = new QLineSeries;
    FQuality->setName("mean quality (%)");
    FQuality->setPointsVisible(true);
    FQuality->setColor(QColor(200, 60, 40));
    chart->addSeries(FQuality);
    FHourAxis = new QBarCategoryAxis;
    FHourAxis->setTitleText("hour (UTC)");
    auto *minutes = NewValueAxis("minutes", 0, 60, 7);
    auto *quality = NewValueAxis("quality (%)", 0, 100, 6);
    chart->addAxis(FHourAxis, Qt::AlignBottom);
    chart->addAxis(minutes, Qt::AlignLeft);
    chart->addAxis(quality, Qt::AlignRight);
    bars->attachAxis(FHourAxis);
    bars->attachAxis(minutes);
    FQuality->attachAxis(FHourAxis);
    FQuality->attachAxis(quality);
    DrawAxesWithHairlines(chart);
    ShowLegend(chart);
    // Without antialiasing, as the other two: its bars and grid are level and upright lines, and
    // the quality line, nearly level, looks the same; with it, the chart's redraw once a minute
    // took more than twice as long, most of it in the grid lines.
    FHoursView = NewChartView(chart, "Last 24 hours");
    return FHoursView;
}

void TReceptionForm::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    FRefreshes = 0;
    Refresh();
    FTimer->start();
}

// Hidden or closed, the window asks for nothing and draws nothing.
void TReceptionForm::hideEvent(QHideEvent *event) {
    FTimer->stop();
    QWidget::hideEvent(event);
}

// Redrawing the charts costs the window's thread far more than the rest of the program's work
// (tools/bench window); what they show changes little in a second.
void TReceptionForm::Refresh() {
    FSinceRefresh.start();
    if (FTimer->isActive()) FTimer->start(); // the next one a period from now
    const std::optional<TReceptionFigures> figures = FSource ? FSource() : std::nullopt;
    if (FRefreshes++ % kChartEveryRefreshes == 0) {
        ShowFigures(figures);
    } else {
        ShowLock(figures);
        ShowRecent(figures);
    }
}

void TReceptionForm::RefreshIfDue() {
    if (FTimer->isActive() && FSinceRefresh.isValid() &&
        FSinceRefresh.elapsed() >= kRefreshMs - kRefreshEarlyMs)
        Refresh();
}

void TReceptionForm::ShowFigures(const std::optional<TReceptionFigures> &figures) {
    ShowLock(figures);
    ShowRecent(figures);
    TReceptionFigures empty;
    empty.Station = FStation;
    const TReceptionFigures &shown = figures ? *figures : empty;
    ShowHistogram(shown);
    ShowDeviations(shown);
    ShowHours(shown);
}

void TReceptionForm::ShowRecent(const std::optional<TReceptionFigures> &figures) {
    FStartAfresh->setEnabled(figures && OnStartAfresh);
    FGoodPulses->Show(figures ? GoodPulsesText(figures->Recent) : QString("--"));
    FRecentStarts->Show(figures ? RecentStartsText(figures->Recent) : QString("--"));
}

void TReceptionForm::ShowLock(const std::optional<TReceptionFigures> &figures) {
    FStationText->Show(TitleOf(figures ? figures->Station : FStation));
    if (!figures) {
        FState->Show("no port in use");
        for (TFigureLabel *label : {FQualityText, FUtc, FCivil, FOffset})
            label->Show("--");
        return;
    }
    FState->Show(StateText(figures->State));
    FQualityText->Show(QualityText(figures->Quality));
    FQualityText->setToolTip(QString::fromUtf8(QualityBandOf(figures->Quality).Meaning));
    if (!figures->Time) {
        for (TFigureLabel *label : {FUtc, FCivil, FOffset})
            label->Show("--");
        return;
    }
    const TLockedTime &time = *figures->Time;
    FUtc->Show(DateTimeText(time.Utc));
    FCivil->Show(CivilText(figures->Station, time.Utc, time.SummerTime));
    FOffset->Show(OffsetText(time.ClockOffsetMs));
}

// Each figure's label as wide as the longest of its texts: every state, and times and offsets
// with each digit in every place.
void TReceptionForm::FitFiguresToTheirTexts() {
    QStringList states{"no port in use"};
    for (const TStateText &row : kStateTexts)
        states << QString::fromLatin1(row.Text);
    FState->FitTo(states);
    QStringList qualities{"--"};
    for (const TQualityBand &band : QualityBands())
        qualities << QString("100 % (%1)").arg(QString::fromUtf8(band.Name));
    FQualityText->FitTo(qualities);
    QStringList utc, civil, offsets;
    for (int digit = 0; digit <= 9; ++digit) {
        const QString d = QString::number(digit);
        const QString time = QString("%1-%2-%3 %4:%5:%6")
                                 .arg(d.repeated(4), d.repeated(2), d.repeated(2), d.repeated(2),
                                      d.repeated(2), d.repeated(2));
        utc << time;
        // Each station's zone in and outside summer time, as CivilText() writes it after the time.
        for (const TStationId station : kAllStations)
            for (const bool summer : {false, true})
                civil << time + CivilText(station, 0, summer).mid(time.size());
        offsets << OffsetText(-(d.repeated(5) + ".5").toDouble())
                << OffsetText((d.repeated(5) + ".5").toDouble());
    }
    FUtc->FitTo(utc);
    FCivil->FitTo(civil);
    FOffset->FitTo(offsets);
    QStringList titles;
    for (const TStationId station : kAllStations)
        titles << TitleOf(station);
    FStationText->FitTo(titles);
    QStringList good{"--"}, starts{"--"};
    for (int digit = 0; digit <= 9; ++digit) {
        const int three = digit * 111;
        good << GoodPulsesText(100, three, three, false) << GoodPulsesText(100, three, three, true);
        starts << RecentStartsText(three + digit / 10.0, three * 10);
    }
    FGoodPulses->FitTo(good);
    FRecentStarts->FitTo(starts);
}

void TReceptionForm::ShowHistogram(const TReceptionFigures &figures) {
    ShowMarksOf(figures.Station);
    // An outline of steps: each bin is a flat stretch at its count, as wide as the station's
    // bins (DCF77: 5 ms).
    const TPulseHistogram &h = figures.Histogram;
    QList<QPointF> outline;
    outline.reserve(2 * kHistogramBins);
    std::uint32_t highest = 0;
    for (int bin = 0; bin < kHistogramBins; ++bin) {
        const double count = h.Bins[static_cast<std::size_t>(bin)];
        outline.append({static_cast<double>(bin * h.BinMs), count});
        outline.append({static_cast<double>((bin + 1) * h.BinMs), count});
        highest = std::max(highest, h.Bins[static_cast<std::size_t>(bin)]);
    }
    FHistogram->replace(outline);
    // A new range lays the axis out again, its labels and grid: that was most of this redraw
    // while the peaks grew. The top steps 10, 20, 50, 100, ..., so it changes seldom.
    const double top = HistogramTop(highest);
    if (top != FHistogramY->max()) {
        FHistogramY->setRange(0, top);
        for (QLineSeries *mark : FMarks)
            mark->replace({{mark->at(0).x(), 0}, {mark->at(0).x(), top}});
    }
    FHistogramView->setAccessibleDescription(
        PulseLengthsSummary(h, StationPulses(figures.Station)));
}

void TReceptionForm::ShowDeviations(const TReceptionFigures &figures) {
    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(figures.Deviations.size()));
    std::vector<double> sizes;
    sizes.reserve(figures.Deviations.size());
    double widest = 0;
    for (const TGridDeviation &d : figures.Deviations) {
        points.append({(d.AtMs - figures.NowMs) / kMinuteMs, d.DeviationMs});
        sizes.push_back(std::fabs(d.DeviationMs));
        widest = std::max(widest, std::fabs(d.DeviationMs));
    }
    FDeviations->replace(points);
    // Wide enough for the widest point, so that spikes show; never narrower than 20 ms.
    const double reach = std::clamp(std::ceil(widest / 10) * 10, 20.0, 500.0);
    FDeviationY->setRange(-reach, reach);

    QString summary = QString("%1 pulse starts in the last 10 minutes").arg(points.size());
    if (!sizes.empty()) {
        std::nth_element(sizes.begin(), sizes.begin() + sizes.size() / 2, sizes.end());
        summary += QString(", half of them within %1 ms of the second's start")
                       .arg(sizes[sizes.size() / 2], 0, 'f', 1);
    }
    FDeviationView->setAccessibleDescription(summary);
}

// The same bars, and the same mean quality to the whole percent, as the summary gives it: the
// current hour's mean moves a little with every second, and compared to a thousandth, which
// the chart cannot show (its pixel is some half a percent), the day was drawn again at every
// refresh of the charts.
static bool SameHours(const std::vector<THourCounts> &a, const std::vector<THourCounts> &b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto &x, const auto &y) {
        return x.StartUnixS == y.StartUnixS && x.ExactMinutes == y.ExactMinutes &&
               x.LockMinutes == y.LockMinutes &&
               std::lround(x.MeanQuality().value_or(-1) * 100) ==
                   std::lround(y.MeanQuality().value_or(-1) * 100);
    });
}

void TReceptionForm::ShowHours(const TReceptionFigures &figures) {
    const std::vector<THourCounts> day =
        figures.Hours.empty() ? EmptyDayUntil(QDateTime::currentSecsSinceEpoch()) : figures.Hours;
    // The bars change once a minute at most: a day that looks the same is not drawn again.
    if (!FHoursShown.empty() && SameHours(day, FHoursShown)) return;
    FHoursShown = day;
    QStringList hours;
    QList<qreal> exact, lock;
    QList<QPointF> quality;
    for (std::size_t i = 0; i < day.size(); ++i) {
        const THourCounts &hour = day[i];
        hours.append(
            QDateTime::fromSecsSinceEpoch(hour.StartUnixS, QTimeZone::utc()).toString("HH"));
        exact.append(hour.ExactMinutes);
        lock.append(hour.LockMinutes);
        if (const std::optional<double> mean = hour.MeanQuality())
            quality.append({static_cast<double>(i), *mean * 100});
    }
    if (FHourAxis->categories() != hours) {
        FHourAxis->clear();
        FHourAxis->append(hours);
    }
    FExactBars->remove(0, FExactBars->count());
    FExactBars->append(exact);
    FLockBars->remove(0, FLockBars->count());
    FLockBars->append(lock);
    FQuality->replace(quality);

    QString summary = "no hour counted yet";
    if (!figures.Hours.empty()) {
        const THourCounts &last = figures.Hours.back();
        summary =
            QString("this hour: %1 minutes decoded by the exact decoder, %2 by the time "
                    "lock, mean quality %3")
                .arg(last.ExactMinutes)
                .arg(last.LockMinutes)
                .arg(last.MeanQuality() ? QualityText(*last.MeanQuality()) : QString("unknown"));
    }
    FHoursView->setAccessibleDescription(summary);
}
