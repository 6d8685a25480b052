#pragma once

// Plays generated signal, clean or flawed, through the time lock in virtual time and keeps what
// the lock reported, so that a test runs hours of signal in a fraction of a second and can hold
// every reported minute against the truth.

#include "Dcf77Noise.h"
#include "Dcf77Signal.h"
#include "TimeLock.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

inline std::int64_t UnixMsOf(std::chrono::sys_days day, std::chrono::minutes timeOfDay) {
    return std::chrono::sys_time<std::chrono::milliseconds>(day + timeOfDay)
        .time_since_epoch()
        .count();
}

// How the steps are taken: a period (exactly 5 ms by default), a start on the axis, and a share
// of late steps and of stalls like those of a busy computer.
struct TStepPlan {
    double PeriodMs = 5;
    double FirstMs = 0;
    double LateShare = 0; // steps up to LateMaxMs late
    double LateMaxMs = 1;
    double StallShare = 0; // steps after a stall of up to StallMaxMs
    double StallMaxMs = 500;
    std::uint32_t Seed = 5;
};

// A reported minute held against the truth.
struct TMinuteCheck {
    TLockMinute Minute;
    double TrueStartMs; // where the second 0 of the reported UTC minute really reached the line
    bool CivilRight;    // the civil time and zone are those of that minute
    bool Right() const { return CivilRight && std::fabs(Minute.StartMs - TrueStartMs) < 50; }
};

class TLockRun {
public:
    explicit TLockRun(TTimeLockConfig config = {}) : Lock(config) {
        Lock.OnMinute = [this](const TLockMinute &m) { Minutes.push_back(m); };
        Lock.OnSecond = [this](const TLockSecond &s) {
            if (KeepSeconds) Seconds.push_back(s);
            LastSecond = s;
        };
    }
    TLockRun(const TLockRun &) = delete;
    TLockRun &operator=(const TLockRun &) = delete;

    // Steps from the plan's start (or where the last call ended) until untilMs on the axis.
    void Play(const TNoisySignal &signal, double untilMs, const TStepPlan &plan = {}) {
        if (!FStarted) {
            FNextMs = plan.FirstMs;
            FRandom.seed(plan.Seed);
            FStarted = true;
        }
        std::uniform_real_distribution<double> unit(0, 1);
        for (; FNextMs < untilMs; FNextMs += plan.PeriodMs) {
            double at = FNextMs;
            const double r = unit(FRandom);
            if (r < plan.StallShare)
                at += unit(FRandom) * plan.StallMaxMs;
            else if (r < plan.StallShare + plan.LateShare)
                at += unit(FRandom) * plan.LateMaxMs;
            Lock.Step(at, signal.MaskAt(at));
        }
    }
    // Moves the steps on without playing them: the computer was away.
    void Skip(double untilMs, double periodMs = 5) {
        while (FNextMs < untilMs)
            FNextMs += periodMs;
    }

    // Each reported minute against the truth: trueStartMs(utcSeconds) is where that UTC
    // minute's second 0 reached the line.
    template <class TrueStart> std::vector<TMinuteCheck> Checked(TrueStart trueStartMs) const {
        std::vector<TMinuteCheck> checks;
        for (const TLockMinute &m : Minutes) {
            const TCivilMinute truth = CivilMinuteAt(m.Utc);
            const bool civil = truth.Year == m.Civil.Year && truth.Month == m.Civil.Month &&
                               truth.Day == m.Civil.Day && truth.Hour == m.Civil.Hour &&
                               truth.Minute == m.Civil.Minute &&
                               truth.DayOfWeek == m.Civil.DayOfWeek &&
                               truth.SummerTime == m.Civil.SummerTime;
            checks.push_back({m, trueStartMs(m.Utc), civil});
        }
        return checks;
    }
    std::vector<TMinuteCheck> Checked(const TNoisySignal &signal) const {
        return Checked([&signal](std::int64_t utc) { return signal.AxisMsOf(utc * 1000); });
    }

    TTimeLock Lock;
    std::vector<TLockMinute> Minutes;
    std::vector<TLockSecond> Seconds;
    TLockSecond LastSecond;
    bool KeepSeconds = false;

private:
    bool FStarted = false;
    double FNextMs = 0;
    std::mt19937 FRandom;
};
