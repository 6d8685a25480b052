#pragma once

// Drives the preloaded fake serial port (fake_modem_device.c) from a test in the same process:
// gives each test a device path of its own, configures the fake through its environment
// variables, and reads back its log and counters.

#include <QByteArray>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <QTextStream>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <unistd.h>
#include <vector>

class TFakeModemDevice {
public:
    // Every device gets a path of its own, so that tests in parallel processes never share the
    // serial library's lock file. The path exists nowhere on disk.
    explicit TFakeModemDevice(std::string path = UniquePath()) : FPath(std::move(path)) {
        ClearEnvironment();
        Set("DCF77_FAKE_DEVICE", FPath);
        Set("DCF77_FAKE_LOG", File("log"));
    }
    ~TFakeModemDevice() { ClearEnvironment(); }
    TFakeModemDevice(const TFakeModemDevice &) = delete;
    TFakeModemDevice &operator=(const TFakeModemDevice &) = delete;

    // True when the fake is preloaded; without it a test would reach for a real device.
    static bool Loaded() { return Counter("dcf77_fake_status_requests") != nullptr; }
    static int StatusRequests() { return Call("dcf77_fake_status_requests"); }
    static int FailedRequests() { return Call("dcf77_fake_failed_requests"); }
    static int WaitRequests() { return Call("dcf77_fake_wait_requests"); }

    const std::string &Path() const { return FPath; }

    // A device path that no device answers to, of this test's own: the serial library takes a
    // lock file named after the device even for an open that then fails.
    static std::string AbsentPath() { return "/dev/ttyABSENT" + Suffix(); }

    // The input lines from the next open on: a capture in "<tick> <mask>" lines.
    void SetScript(const QByteArray &capture) {
        const std::string path = File("script");
        QFile out(QString::fromStdString(path));
        if (out.open(QIODevice::WriteOnly)) out.write(capture);
        Set("DCF77_FAKE_SCRIPT", path);
    }
    // The script plays in step with the real-time clock: its first line at this instant.
    void AnchorScriptAt(std::int64_t realtimeMs) {
        Set("DCF77_FAKE_SCRIPT_AT", std::to_string(realtimeMs));
    }
    void FailOpenWith(const std::string &errnoName) { Set("DCF77_FAKE_OPEN_ERRNO", errnoName); }
    // The driver's open never returns.
    void HangOpen() { Set("DCF77_FAKE_OPEN_HANG", "1"); }
    void LeaveInHardwareFlowControl() { Set("DCF77_FAKE_HWFLOW", "1"); }
    // The driver knows no wait for a line change (TIOCMIWAIT) nor interrupt counts (TIOCGICOUNT).
    void RefuseLineWaits() { Set("DCF77_FAKE_LINE_WAIT", "refuse"); }
    // The driver takes both, but a wait for a line change never returns on its own.
    void NeverEndLineWaits() { Set("DCF77_FAKE_LINE_WAIT", "never"); }
    // The device vanishes, like an unplugged adapter, once Vanish() is called.
    void ArmVanishing() { Set("DCF77_FAKE_VANISH_FILE", File("unplugged")); }
    void Vanish() {
        QFile trigger(QString::fromStdString(File("unplugged")));
        trigger.open(QIODevice::WriteOnly);
    }
    // Plugged in again: the next open finds the device as before.
    void Replug() { QFile::remove(QString::fromStdString(File("unplugged"))); }

    // The logged events without their times: "open", "RTS 1 crtscts=0", ..., "close".
    std::vector<std::string> Events() const {
        std::vector<std::string> events;
        QFile in(QString::fromStdString(File("log")));
        if (!in.open(QIODevice::ReadOnly)) return events;
        QTextStream text(&in);
        while (!text.atEnd()) {
            const QString line = text.readLine();
            events.push_back(line.section(' ', 1).toStdString());
        }
        return events;
    }

    // The variables a child process needs to see this device.
    QProcessEnvironment Environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : kVariables)
            if (const char *value = std::getenv(name)) env.insert(name, value);
        return env;
    }

private:
    static constexpr std::array<const char *, 10> kVariables = {
        "DCF77_FAKE_DEVICE",      "DCF77_FAKE_LOG",       "DCF77_FAKE_SCRIPT",
        "DCF77_FAKE_OPEN_ERRNO",  "DCF77_FAKE_HWFLOW",    "DCF77_FAKE_VANISH_MS",
        "DCF77_FAKE_VANISH_FILE", "DCF77_FAKE_SCRIPT_AT", "DCF77_FAKE_LINE_WAIT",
        "DCF77_FAKE_OPEN_HANG"};

    static std::string UniquePath() { return "/dev/ttyFAKE" + Suffix(); }
    static std::string Suffix() {
        static int count = 0;
        return std::to_string(::getpid()) + "x" + std::to_string(++count);
    }
    static void *Counter(const char *name) { return ::dlsym(RTLD_DEFAULT, name); }
    static int Call(const char *name) {
        auto *counter = reinterpret_cast<int (*)()>(Counter(name));
        return counter ? counter() : -1;
    }
    static void Set(const char *name, const std::string &value) {
        ::setenv(name, value.c_str(), 1);
    }
    static void ClearEnvironment() {
        for (const char *name : kVariables)
            ::unsetenv(name);
    }
    std::string File(const char *name) const {
        return FDir.filePath(QString::fromLatin1(name)).toStdString();
    }

    std::string FPath;
    QTemporaryDir FDir;
};
