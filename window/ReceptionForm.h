#pragma once

// TReceptionForm: the reception window, for aiming the antenna. It shows the time lock's state,
// quality and time, the computer clock's offset, the last minute's good pulses and pulse starts
// (which follow a turn of the antenna within a second or two), and three charts of the reception
// statistics: pulse lengths, pulse starts against the lock's second grid, and the last day hour
// by hour. It only draws: the figures come from its source, asked once a second while the window
// is shown; the charts, which hold minutes and hours of figures, are redrawn every fifteen
// seconds. "Start afresh" asks its owner to forget the statistics so far. Its context menu
// chooses the station the lock reads; the charts and figures follow the station of the figures
// drawn (its pulse lengths, its zone), or the station chosen while there are none.

#include "ReceptionFigures.h"
#include "StationTable.h"

#include <QElapsedTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QAreaSeries;
class QBarSet;
class QFormLayout;
class QGroupBox;
class QPushButton;
class QChartView;
class QLabel;
class TFigureLabel;
class QAction;
class QChart;
class QLineSeries;
class QMenu;
class QScatterSeries;
class QTimer;
class QValueAxis;
class QBarCategoryAxis;

class TReceptionForm : public QWidget {
    Q_OBJECT

public:
    // The figures of the decoder in use; none while no port is in use.
    using TFigureSource = std::function<std::optional<TReceptionFigures>()>;

    explicit TReceptionForm(TFigureSource source, QWidget *parent = nullptr);

    // "Start afresh" was chosen: the statistics so far are to be forgotten. The window then asks
    // for the figures and draws them all at once. Without it the button is disabled.
    std::function<void()> OnStartAfresh;
    // A station was chosen from the context menu's "Station" list (it is checked there already).
    std::function<void(TStationId)> OnStationChosen;
    // The station checked in the list, and drawn while no figures come.
    void SetStation(TStationId station);
    TStationId Station() const { return FStation; }
    // Why the saved choice was not taken or not kept, shown in the station's note until the next
    // choice.
    void ShowStationProblem(const QString &problem);

    // Asks the source and draws what it gives: the lock's figures each time, the charts at the
    // first refresh after the window is shown and every kChartEveryRefreshes after.
    void Refresh();
    // The owner's thread is awake anyway (the decoder reported something): a refresh due within
    // kRefreshEarlyMs is made now. With a signal the decoder reports every second, so the window
    // then costs the program no wake-up of its own; its timer serves when nothing comes.
    void RefreshIfDue();
    static constexpr int kRefreshMs = 1000;
    static constexpr int kRefreshEarlyMs = 200;
    // Draws everything at once.
    void ShowFigures(const std::optional<TReceptionFigures> &figures);
    static constexpr int kChartEveryRefreshes = 15;

    // What is drawn, for tests and for the screen reader's summaries.
    QLineSeries *HistogramOutline() const { return FHistogram; }
    QScatterSeries *DeviationPoints() const { return FDeviations; }
    QBarSet *ExactMinuteBars() const { return FExactBars; }
    QBarSet *LockMinuteBars() const { return FLockBars; }
    QLineSeries *QualityLine() const { return FQuality; }
    QTimer *RefreshTimer() const { return FTimer; }
    // The expectation marks of the pulse-length chart, shortest first.
    const std::vector<QLineSeries *> &ExpectationMarks() const { return FMarks; }
    QMenu *StationMenu() const { return FStationMenu; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QGroupBox *BuildRecent(QFormLayout *figures);
    QChartView *BuildHistogram();
    QChartView *BuildDeviations();
    QChartView *BuildHours();
    void FitFiguresToTheirTexts();
    void ShowLock(const std::optional<TReceptionFigures> &figures);
    void ShowRecent(const std::optional<TReceptionFigures> &figures);
    void StartAfresh();
    void BuildStationMenu();
    void ChooseStation(TStationId station);
    void ShowStationNote();
    void ShowMarksOf(TStationId station);
    void ShowHistogram(const TReceptionFigures &figures);
    void ShowDeviations(const TReceptionFigures &figures);
    void ShowHours(const TReceptionFigures &figures);

    TFigureSource FSource;
    QTimer *FTimer = nullptr;
    int FRefreshes = 0; // since the window was last shown
    QElapsedTimer FSinceRefresh;

    TStationId FStation = TStationId::Dcf77;
    QString FStationProblem;
    QMenu *FStationMenu = nullptr;
    std::vector<std::pair<TStationId, QAction *>> FStationChoices;
    QLabel *FStationNote = nullptr;

    TFigureLabel *FStationText = nullptr, *FState = nullptr, *FQualityText = nullptr,
                 *FUtc = nullptr, *FCivil = nullptr, *FOffset = nullptr, *FGoodPulses = nullptr,
                 *FRecentStarts = nullptr;
    QPushButton *FStartAfresh = nullptr;

    QChartView *FHistogramView = nullptr;
    QLineSeries *FHistogram = nullptr;
    QLineSeries *FHistogramBase = nullptr;
    QChart *FHistogramChart = nullptr;
    std::vector<QLineSeries *> FMarks; // where the station's pulses belong
    TStationId FMarksStation = TStationId::Dcf77;
    QValueAxis *FHistogramX = nullptr, *FHistogramY = nullptr;

    QChartView *FDeviationView = nullptr;
    QScatterSeries *FDeviations = nullptr;
    QValueAxis *FDeviationY = nullptr;

    QChartView *FHoursView = nullptr;
    QBarSet *FExactBars = nullptr, *FLockBars = nullptr;
    QLineSeries *FQuality = nullptr;
    QBarCategoryAxis *FHourAxis = nullptr;
    std::vector<THourCounts> FHoursShown;
};
