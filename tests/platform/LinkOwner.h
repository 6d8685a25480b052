#pragma once

// The owner's side of a TDcf77Link in the tests: wake-ups from the poll thread, and the events
// delivered on the owner's thread.

#include "Dcf77Link.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

struct TOwner {
    std::mutex Lock;
    std::condition_variable Woken;
    bool Pending = false;
    std::vector<std::string> Texts;
    std::vector<std::uint8_t> Lines;
    std::vector<TDcf77FrameEvent> Frames;
    std::set<std::thread::id> HandlerThreads;

    std::function<void()> Wake() {
        return [this] {
            const std::lock_guard<std::mutex> hold(Lock);
            Pending = true;
            Woken.notify_all();
        };
    }
    void Attach(TDcf77Link &link) {
        link.OnPortStatus = [this](const std::string &text) {
            HandlerThreads.insert(std::this_thread::get_id());
            Texts.push_back(text);
        };
        link.OnModemLines = [this](std::uint8_t lines) {
            HandlerThreads.insert(std::this_thread::get_id());
            Lines.push_back(lines);
        };
        link.OnData = [this](const TDcf77FrameEvent &event) {
            HandlerThreads.insert(std::this_thread::get_id());
            Frames.push_back(event);
        };
    }
    // Delivers after each wake-up until done() holds; the guard only keeps a broken test from
    // hanging.
    bool DeliverUntil(TDcf77Link &link, const std::function<bool()> &done,
                      std::chrono::seconds guardTime = std::chrono::seconds(20)) {
        const auto guard = std::chrono::steady_clock::now() + guardTime;
        while (!done()) {
            std::unique_lock<std::mutex> hold(Lock);
            if (!Woken.wait_until(hold, guard, [this] { return Pending; })) return false;
            Pending = false;
            hold.unlock();
            link.Deliver();
        }
        return true;
    }
};
