#pragma once

// The requests to stop that a program gets from outside: SIGTERM (a session or service manager
// ending it), SIGINT (Ctrl-C) and SIGHUP (its terminal gone). Left to their default, they end
// the program at once, holding the port: the receiver keeps its power and the serial library's
// lock file stays behind, naming a program that no longer runs. Caught here instead, each
// becomes a signal in the event loop, so that the program ends the way its user would end it.

#include <QObject>

class QSocketNotifier;

class TStopSignals : public QObject {
    Q_OBJECT
public:
    // Takes the three signals for the whole process until it is destroyed; one at a time.
    explicit TStopSignals(QObject *parent = nullptr);
    ~TStopSignals() override;
    TStopSignals(const TStopSignals &) = delete;
    TStopSignals &operator=(const TStopSignals &) = delete;

signals:
    void StopRequested(int signal);

private:
    QSocketNotifier *FNotifier = nullptr;
};
