#pragma once

// Wakes the thread that this object belongs to from any other thread: Post() may be called from
// anywhere, the function runs later on the object's thread, from its event loop. It carries no
// data (the caller keeps that behind its own lock), so a wake-up costs one posted event, and no
// object of the caller's is touched from the other thread.

#include <QObject>

#include <functional>

class TThreadWake : public QObject {
public:
    explicit TThreadWake(std::function<void()> onWake, QObject *parent = nullptr);

    // Any thread. Wake-ups still pending when the object goes are dropped with it.
    void Post();

protected:
    bool event(QEvent *event) override;

private:
    std::function<void()> FOnWake;
};
