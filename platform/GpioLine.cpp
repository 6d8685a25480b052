#include "GpioLine.h"

#include <algorithm>
#include <cstring>

#ifdef __linux__
#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <linux/gpio.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/uio.h>
#include <unistd.h>
#endif

namespace {

constexpr const char *kConsumer = "dcf77";

bool AllDigits(const std::string &text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

bool ParseGpioBias(const std::string &text, TGpioBias &bias) {
    static const struct {
        const char *Name;
        TGpioBias Bias;
    } kNames[] = {{"as-is", TGpioBias::AsIs},
                  {"pull-up", TGpioBias::PullUp},
                  {"pull-down", TGpioBias::PullDown},
                  {"disabled", TGpioBias::Disabled}};
    for (const auto &name : kNames)
        if (text == name.Name) {
            bias = name.Bias;
            return true;
        }
    return false;
}

bool IsGpioLineSpec(const std::string &listed) {
    const std::string port = listed.substr(0, listed.find(' '));
    const std::size_t colon = port.rfind(':');
    const std::string chip = colon == std::string::npos ? "" : port.substr(0, colon);
    const std::string base =
        chip.substr(chip.rfind('/') == std::string::npos ? 0 : chip.rfind('/') + 1);
    if (base.rfind("gpiochip", 0) == 0) return true;
    // A line's name alone: the board's names ("GPIO17"), never a serial port's.
    return colon == std::string::npos && port.rfind("GPIO", 0) == 0;
}

#ifdef __linux__

namespace {

std::int64_t MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

std::string ChipPath(const std::string &chip) {
    return chip.find('/') == std::string::npos ? "/dev/" + chip : chip;
}

std::vector<std::string> ChipsInDev() {
    std::vector<std::string> chips;
    if (DIR *dir = ::opendir("/dev")) {
        while (const dirent *entry = ::readdir(dir))
            if (std::strncmp(entry->d_name, "gpiochip", 8) == 0)
                chips.push_back(std::string("/dev/") + entry->d_name);
        ::closedir(dir);
    }
    std::sort(chips.begin(), chips.end());
    return chips;
}

// Why a chip would not open, for the user.
std::string ChipOpenError(const std::string &path, int error) {
    if (error == ENOENT || error == ENODEV || error == ENXIO) return path + ": no such GPIO chip";
    if (error == EACCES || error == EPERM)
        return path + ": permission denied - add the user to the gpio group";
    return path + ": " + std::strerror(error);
}

struct TChip {
    int Fd = -1;
    std::string Name;
    unsigned Lines = 0;
    ~TChip() {
        if (Fd >= 0) ::close(Fd);
    }
};

// Opens a chip and reads its info; the error for the user on failure.
std::string OpenChip(const std::string &path, TChip &chip) {
    chip.Fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (chip.Fd < 0) return ChipOpenError(path, errno);
    gpiochip_info info{};
    if (::ioctl(chip.Fd, GPIO_GET_CHIPINFO_IOCTL, &info) != 0)
        return path + ": not a GPIO chip (" + std::strerror(errno) + ")";
    chip.Name = info.name;
    chip.Lines = info.lines;
    return {};
}

bool LineInfo(const TChip &chip, unsigned offset, gpio_v2_line_info &info) {
    info = {};
    info.offset = offset;
    return ::ioctl(chip.Fd, GPIO_V2_GET_LINEINFO_IOCTL, &info) == 0;
}

// The offset of the line of this name on the chip, or -1.
int FindLine(const TChip &chip, const std::string &name) {
    gpio_v2_line_info info{};
    for (unsigned offset = 0; offset < chip.Lines; ++offset)
        if (LineInfo(chip, offset, info) && name == info.name) return static_cast<int>(offset);
    return -1;
}

std::uint64_t BiasFlag(TGpioBias bias) {
    switch (bias) {
    case TGpioBias::AsIs: return 0;
    case TGpioBias::PullUp: return GPIO_V2_LINE_FLAG_BIAS_PULL_UP;
    case TGpioBias::PullDown: return GPIO_V2_LINE_FLAG_BIAS_PULL_DOWN;
    case TGpioBias::Disabled: return GPIO_V2_LINE_FLAG_BIAS_DISABLED;
    }
    return 0;
}

} // namespace

std::vector<TGpioLineEntry> ListGpioLines() {
    return ListGpioLines(ChipsInDev());
}

std::vector<TGpioLineEntry> ListGpioLines(const std::vector<std::string> &chipPaths) {
    std::vector<TGpioLineEntry> lines;
    for (const std::string &path : chipPaths) {
        TChip chip;
        if (!OpenChip(path, chip).empty()) continue;
        gpio_v2_line_info info{};
        for (unsigned offset = 0; offset < chip.Lines; ++offset)
            if (LineInfo(chip, offset, info))
                lines.push_back({chip.Name + ":" + std::to_string(offset), info.name});
    }
    return lines;
}

TGpioLine::TGpioLine(TGpioOptions options) : FOptions(options) {}

TGpioLine::~TGpioLine() {
    CloseSocket();
}

void TGpioLine::Connect(const std::string &port) {
    if (IsOpen()) CloseSocket();
    // The window lists a line with its name after it: "gpiochip0:17 GPIO17".
    const std::string named = port.substr(0, port.find(' '));
    FDevice = named;
    {
        const std::lock_guard<std::mutex> hold(FLock);
        FLastError.clear();
        FFailure.clear();
    }
    const std::size_t colon = named.rfind(':');
    const std::string line = colon == std::string::npos ? named : named.substr(colon + 1);
    std::vector<std::string> paths;
    if (colon != std::string::npos)
        paths.push_back(ChipPath(named.substr(0, colon)));
    else
        paths = ChipsInDev();

    std::string error = paths.empty() ? named + ": no GPIO chip on this computer" : "";
    for (const std::string &path : paths) {
        TChip chip;
        if (error = OpenChip(path, chip); !error.empty()) {
            if (colon == std::string::npos) continue; // another chip may have the line
            break;
        }
        int offset = -1;
        if (AllDigits(line)) {
            offset = std::stoi(line);
            if (static_cast<unsigned>(offset) >= chip.Lines) {
                error = named + ": the chip " + chip.Name + " has lines 0 to " +
                        std::to_string(chip.Lines - 1) + " only";
                break;
            }
        } else {
            offset = FindLine(chip, line);
            if (offset < 0) {
                error = named + ": no GPIO line of that name";
                continue;
            }
        }
        gpio_v2_line_request request{};
        request.offsets[0] = static_cast<unsigned>(offset);
        request.num_lines = 1;
        std::snprintf(request.consumer, sizeof request.consumer, "%s", kConsumer);
        request.config.flags = GPIO_V2_LINE_FLAG_INPUT | GPIO_V2_LINE_FLAG_EDGE_RISING |
                               GPIO_V2_LINE_FLAG_EDGE_FALLING | BiasFlag(FOptions.Bias) |
                               (FOptions.ActiveLow ? GPIO_V2_LINE_FLAG_ACTIVE_LOW : 0);
        if (FOptions.DebounceUs > 0) {
            request.config.num_attrs = 1;
            request.config.attrs[0].attr.id = GPIO_V2_LINE_ATTR_ID_DEBOUNCE;
            request.config.attrs[0].attr.debounce_period_us = FOptions.DebounceUs;
            request.config.attrs[0].mask = 1;
        }
        const std::string name = chip.Name + ":" + std::to_string(offset);
        if (::ioctl(chip.Fd, GPIO_V2_GET_LINE_IOCTL, &request) != 0) {
            const int why = errno;
            gpio_v2_line_info info{};
            if (why == EBUSY) {
                error = name + ": the line is busy";
                if (LineInfo(chip, static_cast<unsigned>(offset), info) && info.consumer[0])
                    error += std::string(" (used by \"") + info.consumer + "\")";
            } else {
                error = name + ": the line could not be requested (" + std::strerror(why) + ")";
            }
            break;
        }
        FLineFd = request.fd;
        ::fcntl(FLineFd, F_SETFL, ::fcntl(FLineFd, F_GETFL) | O_NONBLOCK);
        FDevice = name;
        error.clear();
        break;
    }
    if (!error.empty()) {
        const std::lock_guard<std::mutex> hold(FLock);
        FLastError = error;
        return;
    }
    ReportStatus(HR_Connect, FDevice);
}

bool TGpioLine::ReadLevel(bool &active) {
    gpio_v2_line_values values{};
    values.mask = 1;
    if (FLineFd < 0 || ::ioctl(FLineFd, GPIO_V2_LINE_GET_VALUES_IOCTL, &values) != 0) return false;
    active = (values.bits & 1) != 0;
    return true;
}

bool TGpioLine::CTS() {
    if (FGridPoint) return (FGridPoint->Mask & LineCTS) != 0;
    bool active = false;
    if (!ReadLevel(active)) {
        const std::lock_guard<std::mutex> hold(FLock);
        if (FLastError.empty() && FLineFd >= 0)
            FLastError = FDevice + ": the GPIO chip is gone (" + std::strerror(errno) + ")";
        return false;
    }
    return active;
}

std::string TGpioLine::LastError() const {
    const std::lock_guard<std::mutex> hold(FLock);
    return FLastError;
}

void TGpioLine::CloseSocket() {
    StopEdgeWaiting();
    if (FLineFd >= 0) ::close(FLineFd); // releases the line
    FLineFd = -1;
    FGridPoint = nullptr;
    ReportStatus(HR_SerialClose, FDevice);
}

std::string TGpioLine::StartEdgeWaiting(TModemLineWaiter::TNotify notify) {
    if (FLineFd < 0) return "the line is not open";
    bool active = false;
    if (!ReadLevel(active))
        return std::string("the line's level cannot be read (") + std::strerror(errno) + ")";
    FStopFd = ::eventfd(0, EFD_CLOEXEC);
    if (FStopFd < 0) return std::string("no event descriptor (") + std::strerror(errno) + ")";
    {
        const std::lock_guard<std::mutex> hold(FLock);
        FQueue.clear();
        Drain(); // edges before the start are in the level read
        FQueue.clear();
        FAnnounced = active ? LineCTS : 0;
        FQueue.push_back({MonotonicNs(), FAnnounced});
        FSuspect = false;
        FFailure.clear();
        FNotify = std::move(notify);
    }
    FThread = std::thread([this] { Run(); });
    return {};
}

void TGpioLine::StopEdgeWaiting() {
    if (!FThread.joinable()) return;
    const std::uint64_t one = 1;
    if (::write(FStopFd, &one, sizeof one) < 0) {
    }
    FThread.join();
    ::close(FStopFd);
    FStopFd = -1;
}

void TGpioLine::Drain() {
    gpio_v2_line_event events[16];
    for (;;) {
        // The kernel hands over whole events, as many as fit.
        iovec buffer{events, sizeof events};
        const ssize_t got = ::readv(FLineFd, &buffer, 1);
        if (got < 0) {
            if (errno != EAGAIN && errno != EINTR && FFailure.empty())
                FFailure = FDevice + ": the GPIO chip is gone (" + std::strerror(errno) + ")";
            return;
        }
        if (got == 0) {
            if (FFailure.empty()) FFailure = FDevice + ": the GPIO chip is gone";
            return;
        }
        const std::int64_t debounceNs = std::int64_t{FOptions.DebounceUs} * 1000;
        for (ssize_t i = 0; i < got / static_cast<ssize_t>(sizeof events[0]); ++i) {
            const std::uint8_t mask = events[i].id == GPIO_V2_LINE_EVENT_RISING_EDGE ? LineCTS : 0;
            ++FEvents;
            if (mask == FAnnounced) continue; // an edge lost in the kernel's buffer
            FAnnounced = mask;
            FQueue.push_back(
                {static_cast<std::int64_t>(events[i].timestamp_ns) - debounceNs, mask});
        }
        if (got < static_cast<ssize_t>(sizeof events)) return;
    }
}

// Sleeps in epoll until the kernel has an edge, reads what it holds and says so; a chip that is
// gone hangs the descriptor up.
void TGpioLine::Run() {
    const int set = ::epoll_create1(EPOLL_CLOEXEC);
    epoll_event line{}, stop{};
    line.events = EPOLLIN;
    line.data.u32 = 0;
    stop.events = EPOLLIN;
    stop.data.u32 = 1;
    if (set < 0 || ::epoll_ctl(set, EPOLL_CTL_ADD, FLineFd, &line) != 0 ||
        ::epoll_ctl(set, EPOLL_CTL_ADD, FStopFd, &stop) != 0) {
        Fail(FDevice + ": waiting for the line failed (" + std::strerror(errno) + ")");
        if (set >= 0) ::close(set);
        return;
    }
    for (;;) {
        epoll_event ready[2];
        const int count = ::epoll_wait(set, ready, 2, -1);
        if (count < 0) {
            if (errno == EINTR) continue;
            Fail(FDevice + ": waiting for the line failed (" + std::strerror(errno) + ")");
            break;
        }
        std::uint32_t lineEvents = 0;
        bool stopAsked = false;
        for (int i = 0; i < count; ++i) {
            if (ready[i].data.u32 == 1)
                stopAsked = true;
            else
                lineEvents |= ready[i].events;
        }
        if (stopAsked) break;
        std::int64_t latest = -1;
        bool failed = false;
        TModemLineWaiter::TNotify notify;
        {
            const std::lock_guard<std::mutex> hold(FLock);
            const std::size_t before = FQueue.size();
            Drain();
            if ((lineEvents & (EPOLLHUP | EPOLLERR)) && FFailure.empty())
                FFailure = FDevice + ": the GPIO chip is gone";
            if (FQueue.size() > before) latest = FQueue.back().Ns;
            failed = !FFailure.empty();
            notify = FNotify;
        }
        if (notify) notify(failed, latest);
        if (failed) break;
    }
    ::close(set);
}

void TGpioLine::Fail(const std::string &why) {
    TModemLineWaiter::TNotify notify;
    {
        const std::lock_guard<std::mutex> hold(FLock);
        if (FFailure.empty()) FFailure = why;
        notify = FNotify;
    }
    if (notify) notify(true, -1);
}

TModemLineWaiter::TTaken TGpioLine::TakeEdges() {
    TModemLineWaiter::TTaken taken;
    // Read before the kernel's queue is: an edge after this instant may still be on its way.
    const std::int64_t now = MonotonicNs();
    const std::lock_guard<std::mutex> hold(FLock);
    if (FLineFd >= 0 && FFailure.empty()) Drain();
    taken.Edges.swap(FQueue);
    taken.CompleteThroughNs = now - std::int64_t{FOptions.DebounceUs} * 1000;
    return taken;
}

std::string TGpioLine::EdgeFailure() const {
    const std::lock_guard<std::mutex> hold(FLock);
    return FFailure;
}

// The level read directly against the latest edge the kernel announced. The kernel's events do
// not get lost unless its buffer overflows, so a level that disagrees twice with no event in
// between means the edges no longer come.
TModemLineWaiter::TCheck TGpioLine::EdgeCrossCheck() {
    bool active = false;
    const std::lock_guard<std::mutex> hold(FLock);
    if (FLineFd >= 0 && FFailure.empty()) Drain();
    gpio_v2_line_values values{};
    values.mask = 1;
    if (::ioctl(FLineFd, GPIO_V2_LINE_GET_VALUES_IOCTL, &values) != 0)
        return TModemLineWaiter::TCheck::Agrees; // a failure is reported by the reads
    active = (values.bits & 1) != 0;
    if ((active ? LineCTS : 0) == FAnnounced) {
        FSuspect = false;
        return TModemLineWaiter::TCheck::Agrees;
    }
    // With a debounce period, a level younger than it is not yet an edge.
    const std::int64_t now = MonotonicNs();
    if (FSuspect && FSuspectAt == FEvents &&
        now - FSuspectSinceNs > std::int64_t{FOptions.DebounceUs} * 1000)
        return TModemLineWaiter::TCheck::Silent;
    if (!FSuspect || FSuspectAt != FEvents) FSuspectSinceNs = now;
    FSuspect = true;
    FSuspectAt = FEvents;
    return TModemLineWaiter::TCheck::Suspect;
}

#else

std::vector<TGpioLineEntry> ListGpioLines() {
    return {};
}
std::vector<TGpioLineEntry> ListGpioLines(const std::vector<std::string> &) {
    return {};
}

TGpioLine::TGpioLine(TGpioOptions options) : FOptions(options) {}
TGpioLine::~TGpioLine() = default;

void TGpioLine::Connect(const std::string &named) {
    FDevice = named;
    FLastError = named + ": GPIO lines are read on Linux only";
}
bool TGpioLine::CTS() {
    return false;
}
void TGpioLine::CloseSocket() {
    ReportStatus(HR_SerialClose, FDevice);
}
std::string TGpioLine::LastError() const {
    return FLastError;
}
std::string TGpioLine::StartEdgeWaiting(TModemLineWaiter::TNotify) {
    return "GPIO lines are read on Linux only";
}
void TGpioLine::StopEdgeWaiting() {}
TModemLineWaiter::TTaken TGpioLine::TakeEdges() {
    return {};
}
std::string TGpioLine::EdgeFailure() const {
    return {};
}
TModemLineWaiter::TCheck TGpioLine::EdgeCrossCheck() {
    return TModemLineWaiter::TCheck::Agrees;
}

#endif
