#pragma once

// TDcf77Link: the decoder in use, as its owner holds it. Where the platform gives a poll thread,
// the decoder object lives there whole: its serial component is made, opened, used and closed
// there, and its steps run there on their own deadlines, whatever the owner's thread is busy
// with. What the owner learns crosses as copies, in the order the steps produced it, and is
// handed to the owner's events on the owner's thread when it calls Deliver(); the poll thread
// only queues it and asks for a wake-up, and never waits for the owner. Without a poll thread
// (tests), the decoder lives on the owner's thread and its events are handed on as they happen.
//
// Where the port's driver can wait for line changes, the poll thread sleeps until a change or
// until the decoder would next act, and then steps every 5 ms grid point since in a batch, each
// with the level of its own instant (TEdgePath): the decoder's results are those of polling,
// without 200 wake-ups a second, and the time lock beside it takes each change at its own
// instant. Where it cannot, or stops waking, the thread polls every 5 ms.

#include "Dcf77Records.h"
#include "EdgePath.h"
#include "PollThread.h"
#include "PollTimer.h"
#include "ReceptionFeed.h"
#include "ShortStr.h"
#include "uDCF77.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// A frame event with what the decoder knew at that moment, so that the owner needs to ask the
// decoder nothing afterwards.
struct TDcf77FrameEvent {
    TDcf77Rec Data;                   // the frame record as the event reported it
    TDcf77TimeRec Time;               // the time record at that moment
    std::uint32_t PulseStartTick = 0; // tick at which the latest stored pulse was first seen
    std::uint32_t StepTick = 0;       // tick of the step that raised the event
    std::string PortError;            // why the port failed, as the serial component says; or empty
};

using TDcf77FrameEventHandler = std::function<void(const TDcf77FrameEvent &event)>;

class TDcf77Link {
public:
    // AWake is called on the poll thread, at the end of a step, when events are waiting; the
    // owner then calls Deliver() on its own thread. It is not called again before Deliver() has
    // taken them. AUnixMsNow is the computer's clock for the reception statistics. AStation is
    // the station the time lock beside the decoder reads, and the one the simulated receiver
    // plays where it is the port; the exact decoder reads DCF77 whatever it is.
    TDcf77Link(const TShortStr<255> &APort, bool AEnabled, TDcf77Platform APlatform,
               std::function<void()> AWake, TUnixMsClock AUnixMsNow = SystemUnixMs,
               TStationId AStation = TStationId::Dcf77);
    // Stops the steps, drops DTR and RTS and closes the port where the decoder lives, ends the
    // poll thread, then hands the close texts to OnPortStatus. Line reports and frame events
    // still queued are dropped: the owner has stopped following this decoder; an owner that
    // wants them calls Deliver() first.
    ~TDcf77Link();
    TDcf77Link(const TDcf77Link &) = delete;
    TDcf77Link &operator=(const TDcf77Link &) = delete;

    // The outcome of the open, known when the constructor returns.
    bool PortOpen() const { return FPortOpen; }
    const std::string &OpenError() const { return FOpenError; }

    // Hands what has been queued to the events, in order. Owner's thread only.
    void Deliver();
    // The lines are reported only when they change; this asks for the next step's report
    // whatever it holds, for an owner that has put its line display back to rest.
    void RepeatLineReport() { FRepeatLines.store(true, std::memory_order_relaxed); }
    // The reception statistics of the time lock that runs beside the decoder, copied between
    // two of its steps. Owner's thread only.
    TReceptionFigures ReceptionFigures();
    // Forgets the reception statistics so far; the time lock beside the decoder goes on.
    void StartReceptionAfresh();
    // The time lock beside the decoder reads this station from now on, with statistics of its
    // own, and the simulated receiver, where it is the port, plays it. Owner's thread only.
    void SetStation(TStationId station);

    TDcf77StatusEvent OnPortStatus;
    TDcf77LinesEvent OnModemLines;
    TDcf77FrameEventHandler OnData;

private:
    struct TStatusText {
        std::string Text;
    };
    struct TLineReport {
        std::uint8_t Lines;
    };
    using TEvent = std::variant<TStatusText, TLineReport, TDcf77FrameEvent>;

    // Decoder's thread.
    void Attach();
    void StartWaitingForEdges();
    void PollStep();
    void PlayOnSimulatedReceiver(TStationId station);
    void ReportLines(std::uint8_t lines);
    void Post(TEvent event);
    // Owner's thread.
    void Dispatch(const TEvent &event);
    std::vector<TEvent> TakeQueued();

    std::function<void()> FWake;
    std::unique_ptr<TPollWorker> FWorker; // none: the decoder lives on the owner's thread
    std::unique_ptr<TDcf77Obj> FObj;      // used on the decoder's thread only
    std::mutex FReceptionLock;            // the decoder's thread steps it, the owner reads it
    TReceptionFeed FReception;            // decoder's thread, as FObj, and ReceptionFigures()
    std::uint8_t FStepLines = 0;          // decoder's thread: the lines read in this step
    std::function<void()> FDecoderStep;   // the decoder's own timer step
    bool FPortOpen = false;

    // Decoder's thread: where the steps can wait for line changes.
    TPollThread *FThread = nullptr;   // the worker's poll thread, if it is one
    std::unique_ptr<TEdgePath> FPath; // with FThread, while the port is open
    std::string FOpenError;

    int FLinesReported = -1; // decoder's thread; none reported yet
    bool FWakeDue = false;   // decoder's thread: events were queued in this step
    std::atomic<bool> FRepeatLines{false};

    std::mutex FQueueLock;
    std::vector<TEvent> FQueue;      // filled on the decoder's thread
    std::vector<TEvent> FDelivering; // emptied on the owner's thread; swapped to keep capacity
};
