/*
 * Post() queues an event of a type registered at run time, and event() answers it by calling
 * FOnWake.
 */
#include "ThreadWake.h"

#include <QCoreApplication>
#include <QEvent>

#include <utility>

namespace {

const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

} // namespace

TThreadWake::TThreadWake(std::function<void()> onWake, QObject *parent)
    : QObject(parent), FOnWake(std::move(onWake)) {}

void TThreadWake::Post() {
    // The event queue owns and deletes the event, so it must come from new.
    QCoreApplication::postEvent(this, new QEvent(kWakeEvent));
}

bool TThreadWake::event(QEvent *event) {
    if (event->type() != kWakeEvent) return QObject::event(event);
    if (FOnWake) FOnWake();
    return true;
}
