#pragma once

// What the service benchmarks read of the processes they measure: a process's CPU and wake-ups
// from /proc, and the offsets chronyd logged for the DCF reference clock.

#include <QDir>
#include <QString>

#include <cstdint>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// CPU seconds of a process's threads so far, from the scheduler's own count in nanoseconds: the
// user and system times of /proc/PID/stat come in the kernel's ticks of 10 ms, and a process
// that waits for edges takes only a few of them in minutes. Threads that ended are not counted;
// the processes measured keep theirs to the end. A thread named `only` (or, with `skip`, every
// other than it) is what is counted, when one is named.
inline bool ThreadCounted(const QDir &tasks, const QString &task, const char *only, bool skip) {
    if (!only) return true;
    std::ifstream comm(tasks.filePath(task + "/comm").toStdString());
    std::string name;
    std::getline(comm, name);
    return (name == only) != skip;
}

inline double CpuSeconds(qint64 pid, const char *only = nullptr, bool skip = false) {
    double ns = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!ThreadCounted(tasks, task, only, skip)) continue;
        std::ifstream schedstat(tasks.filePath(task + "/schedstat").toStdString());
        double onCpu = 0;
        if (schedstat >> onCpu) ns += onCpu;
    }
    return ns / 1e9;
}

// Context switches of all of a process's threads so far: each is a wake-up or a preemption.
inline long long ContextSwitches(qint64 pid, const char *only = nullptr, bool skip = false) {
    long long total = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!ThreadCounted(tasks, task, only, skip)) continue;
        std::ifstream status(tasks.filePath(task + "/status").toStdString());
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                total += std::stoll(line.substr(line.find(':') + 1));
    }
    return total;
}

// The cooked offsets (seconds) of the samples of the reference clock refid that chronyd logged
// after fromUnixS.
inline std::vector<double> LoggedOffsets(const QString &log, std::int64_t fromUnixS,
                                         const std::string &refid = "DCF") {
    std::vector<double> offsets;
    std::ifstream in(log.toStdString());
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string date, time, id, dp, leap, p, raw, cooked;
        if (!(fields >> date >> time >> id >> dp >> leap >> p >> raw >> cooked)) continue;
        if (id != refid) continue;
        std::tm tm{};
        if (!strptime((date + " " + time).c_str(), "%Y-%m-%d %H:%M:%S", &tm)) continue;
        if (timegm(&tm) < fromUnixS) continue;
        offsets.push_back(std::stod(cooked));
    }
    return offsets;
}
