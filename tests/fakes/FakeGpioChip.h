#pragma once

// Drives the preloaded fake GPIO chip (fake_gpio_chip.c) from a test: a chip path of the test's
// own, the fake's configuration through its environment variables, its log read back.

#include <QByteArray>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <QTextStream>

#include <array>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

class TFakeGpioChip {
public:
    // The scripted line's offset and name on every fake chip.
    static constexpr int kLine = 17;
    static constexpr const char *kLineName = "GPIO17";

    // The path exists nowhere on disk; its last part is the chip's name.
    TFakeGpioChip() : FPath("/dev/gpiochipFAKE" + Suffix()) {
        ClearEnvironment();
        Set("DCF77_FAKE_GPIO_CHIP", FPath);
        Set("DCF77_FAKE_GPIO_LOG", File("log"));
    }
    ~TFakeGpioChip() { ClearEnvironment(); }
    TFakeGpioChip(const TFakeGpioChip &) = delete;
    TFakeGpioChip &operator=(const TFakeGpioChip &) = delete;

    const std::string &Path() const { return FPath; }
    std::string Name() const { return FPath.substr(FPath.rfind('/') + 1); }
    // "<chip path>:17", as --gpio and the window take it.
    std::string LineSpec() const { return FPath + ":" + std::to_string(kLine); }

    // The line's physical level from the next request on: a capture in "<tick> <mask>" lines.
    void SetScript(const QByteArray &capture) {
        const std::string path = File("script");
        QFile out(QString::fromStdString(path));
        if (out.open(QIODevice::WriteOnly)) out.write(capture);
        Set("DCF77_FAKE_GPIO_SCRIPT", path);
    }
    void AnchorScriptAt(std::int64_t realtimeMs) {
        Set("DCF77_FAKE_GPIO_SCRIPT_AT", std::to_string(realtimeMs));
    }
    void FailOpenWith(const std::string &errnoName) {
        Set("DCF77_FAKE_GPIO_OPEN_ERRNO", errnoName);
    }
    // Another program holds the line.
    void HoldLineElsewhere() { Set("DCF77_FAKE_GPIO_BUSY", "1"); }
    // The chip goes, as a removed board's does, once Vanish() is called.
    void ArmVanishing() { Set("DCF77_FAKE_GPIO_VANISH_FILE", File("removed")); }
    void Vanish() {
        QFile trigger(QString::fromStdString(File("removed")));
        trigger.open(QIODevice::WriteOnly);
    }

    // "request 17 flags=34 debounce=0", "release 17", ...
    std::vector<std::string> Events() const {
        std::vector<std::string> events;
        QFile in(QString::fromStdString(File("log")));
        if (!in.open(QIODevice::ReadOnly)) return events;
        QTextStream text(&in);
        while (!text.atEnd())
            events.push_back(text.readLine().toStdString());
        return events;
    }

    // What a child process needs to see this chip: the fake preloaded, and its variables.
    QProcessEnvironment Environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LD_PRELOAD", DCF77_FAKE_GPIO_PRELOAD);
        for (const char *name : kVariables)
            if (const char *value = std::getenv(name)) env.insert(name, value);
        return env;
    }

private:
    static constexpr std::array<const char *, 7> kVariables = {
        "DCF77_FAKE_GPIO_CHIP",       "DCF77_FAKE_GPIO_LOG",        "DCF77_FAKE_GPIO_SCRIPT",
        "DCF77_FAKE_GPIO_SCRIPT_AT",  "DCF77_FAKE_GPIO_OPEN_ERRNO", "DCF77_FAKE_GPIO_BUSY",
        "DCF77_FAKE_GPIO_VANISH_FILE"};

    static std::string Suffix() {
        static int count = 0;
        return std::to_string(::getpid()) + "x" + std::to_string(++count);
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
