#include "ServiceCore.h"

#include "ChronySockSink.h"
#include "MetricsText.h"
#include "ReplaceFile.h"
#include "ShmSink.h"
#include "StatusJson.h"

TServiceCore::TServiceCore(const TServiceOptions &options, const TServiceLog &log)
    : FOptions(options) {
    if (options.ChronySocket)
        FSinks.push_back(std::make_unique<TChronySockSink>(*options.ChronySocket, log));
    if (options.ShmUnit) {
        auto shm = std::make_unique<TShmSink>(*options.ShmUnit, log);
        if (!shm->Attached()) return;
        FSinks.push_back(std::move(shm));
    }
    std::vector<TSampleSink *> sinks;
    for (const auto &sink : FSinks)
        sinks.push_back(sink.get());
    TReferenceConfig config;
    config.ReceiverDelayMs = options.ReceiverDelayMs;
    config.Lock.Station = options.Station;
    config.LogEveryMinute = FSinks.empty();
    FService = std::make_unique<TReferenceService>(config, sinks, log);
}

TServiceStatus TServiceCore::StatusNow(bool stopped) const {
    TServiceStatus status = FService->Status();
    for (const auto &sink : FSinks)
        if (status.LastError.empty()) status.LastError = sink->LastError();
    status.Stopped = stopped;
    return status;
}

std::string TServiceCore::WriteStatus(const TServiceStatus &status) const {
    std::string error;
    const std::int64_t now = ReadSystemClocks().RealtimeNs / 1'000'000'000;
    if (FOptions.StatusFile)
        error = ReplaceFileWhole("status file", *FOptions.StatusFile, StatusJson(status, now));
    if (FOptions.MetricsFile) {
        std::string metricsError =
            ReplaceFileWhole("metrics file", *FOptions.MetricsFile, MetricsText(status, now));
        if (error.empty()) error = std::move(metricsError);
    }
    return error;
}
