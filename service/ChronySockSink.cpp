#include "ChronySockSink.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Why a datagram did not reach chronyd, with what to do about it.
std::string SendErrorText(const std::string &path, int error) {
    const std::string prefix = "chrony socket " + path + ": ";
    switch (error) {
    case ENOENT:
        return prefix + "no such socket - is chronyd running with \"refclock SOCK " + path +
               "\" in its configuration?";
    case ECONNREFUSED:
        return prefix + "chronyd is not listening (stopped, or restarting; or the path is no "
                        "socket)";
    case EACCES:
    case EPERM:
        return prefix + "permission denied - this user may not write to the socket that chronyd "
                        "made";
    case EAGAIN: return prefix + "chronyd is not reading its samples (its queue is full)";
    default: return prefix + std::strerror(error);
    }
}

} // namespace

TChronySockSample MakeChronySockSample(const TReferenceSample &sample) {
    TChronySockSample out{};
    // Floor division, so that a time before 1970 still gets microseconds in 0..999999.
    const std::int64_t us = sample.SystemNs / 1000 - (sample.SystemNs % 1000 < 0 ? 1 : 0);
    const std::int64_t seconds = us / 1'000'000 - (us % 1'000'000 < 0 ? 1 : 0);
    out.Time.tv_sec = static_cast<time_t>(seconds);
    out.Time.tv_usec = static_cast<suseconds_t>(us - seconds * 1'000'000);
    // The offset is taken against the microseconds sent, not the nanoseconds measured, so that
    // the two add up to the true time exactly.
    const std::int64_t sentNs = us * 1000;
    out.Offset = static_cast<double>(sample.UtcSeconds * 1'000'000'000 - sentNs) * 1e-9;
    out.Pulse = 0;
    out.Leap = sample.Leap == TLeapWarning::Insert ? 1 : 0;
    out.Magic = kChronySockMagic;
    return out;
}

std::size_t MaxUnixSocketPath() {
    return sizeof(sockaddr_un::sun_path) - 1;
}

TChronySockSink::TChronySockSink(std::string path, TServiceLog log)
    : FPath(std::move(path)), FLog(std::move(log)),
      // Never blocking: a chronyd that stops reading must not hold up the poll thread.
      FSocket(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {
    if (FSocket < 0) {
        Report(errno);
        return;
    }
    // Looked at once at the start, without sending anything: a path that names no socket, or a
    // socket nobody reads, is told now rather than once the time is locked minutes later. Only a
    // warning: chronyd may well start after the service.
    const int probe = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return;
    if (::connect(probe, reinterpret_cast<const sockaddr *>(&Address()), sizeof(sockaddr_un)) != 0)
        Report(errno);
    ::close(probe);
}

const sockaddr_un &TChronySockSink::Address() {
    if (FAddress.sun_family != AF_UNIX) {
        FAddress.sun_family = AF_UNIX;
        std::memcpy(FAddress.sun_path, FPath.c_str(), std::min(FPath.size(), MaxUnixSocketPath()));
    }
    return FAddress;
}

TChronySockSink::~TChronySockSink() {
    if (FSocket >= 0) ::close(FSocket);
}

void TChronySockSink::Send(const TReferenceSample &sample) {
    if (FSocket < 0) return;
    const TChronySockSample datagram = MakeChronySockSample(sample);
    const ssize_t sent =
        ::sendto(FSocket, &datagram, sizeof datagram, MSG_NOSIGNAL,
                 reinterpret_cast<const sockaddr *>(&Address()), sizeof(sockaddr_un));
    if (sent == static_cast<ssize_t>(sizeof datagram)) {
        if (!FLastError.empty()) FLog(TLogLevel::Info, "chrony socket " + FPath + ": sending");
        FLastError.clear();
        ++FSent;
        return;
    }
    Report(sent < 0 ? errno : EMSGSIZE);
}

void TChronySockSink::Report(int error) {
    std::string text = SendErrorText(FPath, error);
    if (text == FLastError) return;
    FLastError = std::move(text);
    FLog(TLogLevel::Warning, FLastError);
}
