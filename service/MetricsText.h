#pragma once

// The service's figures in the Prometheus text format, for a node exporter's text-file collector
// (or any reader of that format): the lock's state, quality (and its band) and the clock's offset
// as gauges, the samples sent and the minutes vouched for as counters, and every pulse's length as
// a histogram. Per-hour counts are what a query makes of the counters (increase(...[1h])).
//
// A clean stop leaves the file in place, saying so (dcf77_up 0, no lock state, the time of the
// stop), rather than removing it: a collector reports a removed file's metrics as never having
// been, so an alert on "not locked" would fall silent exactly when the service is down, while
// the file left behind keeps the counters and tells a stop from a crash (whose file goes stale).
//
//   dcf77_up                             1 while running, 0 in the file left at a clean stop
//   dcf77_station_info{station="dcf77|msf|wwvb|jjy40|jjy60",title="..."}  1: the station the
//                                        lock reads, also in the file left at a stop
//   dcf77_last_update_timestamp_seconds  when the file was written
//   dcf77_last_error{error="..."}        1 with the latest problem as its label, 0 without one
//   dcf77_lock_state{state="searching|second_locked|locked|holdover"}  1 for the state it is in
//                                        (all 0 once stopped)
//   dcf77_signal_quality                 share of the last five minutes' pulses the lock read
//                                        (absent once stopped)
//   dcf77_signal_quality_band{band="excellent|usable|carrying|too_weak"}  1 for its band (all 0
//                                        once stopped)
//   dcf77_clock_offset_seconds           the computer's clock less the received time (only
//                                        while the time is held)
//   dcf77_samples_sent_total             samples that reached a time service's reader
//   dcf77_lock_frames_total              minute frames the time lock vouched for
//   dcf77_pulse_length_seconds           histogram, 5 ms buckets up to 0.3 s

#include "ReferenceService.h"

#include <string>

#include <cstdint>

// nowPosixSeconds: when the file is written.
std::string MetricsText(const TServiceStatus &status, std::int64_t nowPosixSeconds);
