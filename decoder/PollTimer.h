#pragma once

// The decoder's polling timer, and the thread its steps may run on. A timer's handler never runs
// at the same time as other code of the thread that runs it: a Qt timer of the owner's thread
// (platform/), a timer on a poll thread of the decoder's own (platform/), or a fake that a test
// fires by hand.

#include <functional>
#include <memory>
#include <string>

class TPollTimer {
public:
    virtual ~TPollTimer() = default;
    virtual void SetInterval(int ms) = 0;
    virtual int Interval() const = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool Enabled() const = 0;
    virtual void SetName(const std::string &name) = 0;
    virtual std::string Name() const = 0;

    int Tag = 0;
    std::function<void()> OnTimer;
};

// A thread on which a decoder lives: its serial component, its timer's steps and its state are
// made, used and freed there only, so nothing the owner's thread does can delay a step.
class TPollWorker {
public:
    virtual ~TPollWorker() = default; // ends the thread once the work it was given is done
    // Runs work on the worker's thread, between steps, and returns once it has run.
    virtual void Call(const std::function<void()> &work) = 0;
    // A timer whose steps run on the worker's thread; made, used and freed there only.
    virtual std::unique_ptr<TPollTimer> NewTimer() = 0;
};
