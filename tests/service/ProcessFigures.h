#pragma once

// What the service benchmarks read of the processes they measure: a process's CPU and wake-ups
// from /proc, and the offsets chronyd logged for the DCF reference clock.

#include <QDir>
#include <QString>

#include <cstdint>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

// User and system CPU seconds of a process so far.
inline double CpuSeconds(qint64 pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i == 14 || i == 15) ticks += std::stod(field);
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Context switches of all of a process's threads so far: each is a wake-up or a preemption.
inline long long ContextSwitches(qint64 pid) {
    long long total = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        std::ifstream status(tasks.filePath(task + "/status").toStdString());
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                total += std::stoll(line.substr(line.find(':') + 1));
    }
    return total;
}

// The cooked offsets (seconds) of the DCF samples that chronyd logged after fromUnixS.
inline std::vector<double> LoggedOffsets(const QString &log, std::int64_t fromUnixS) {
    std::vector<double> offsets;
    std::ifstream in(log.toStdString());
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string date, time, refid, dp, leap, p, raw, cooked;
        if (!(fields >> date >> time >> refid >> dp >> leap >> p >> raw >> cooked)) continue;
        if (refid != "DCF") continue;
        std::tm tm{};
        if (!strptime((date + " " + time).c_str(), "%Y-%m-%d %H:%M:%S", &tm)) continue;
        if (timegm(&tm) < fromUnixS) continue;
        offsets.push_back(std::stod(cooked));
    }
    return offsets;
}
