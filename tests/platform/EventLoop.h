#pragma once

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

// Runs the event loop until done() holds; false if the guard time ran out first. The guard only
// keeps a broken test from hanging: it asserts nothing about speed.
inline bool RunEventLoopUntil(const std::function<bool()> &done, int guardMs) {
    const QDeadlineTimer guard(guardMs);
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done() || guard.hasExpired()) loop.quit();
    });
    check.start(1);
    if (!done()) loop.exec();
    return done();
}
