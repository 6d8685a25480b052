#pragma once

// The decoder's polling timer: a message-driven timer of the owner's thread, so its handler
// never runs at the same time as the owner's code. platform/ has the Qt one; tests drive a fake.

#include <functional>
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
