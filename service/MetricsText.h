#pragma once

// The service's figures in the Prometheus text format, for a node exporter's text-file collector
// (or any reader of that format): the lock's state, quality and the clock's offset as gauges, the
// samples sent and the minutes vouched for as counters, and every pulse's length as a histogram.
// Per-hour counts are what a query makes of the counters (increase(...[1h])).
//
//   dcf77_lock_state{state="searching|second_locked|locked|holdover"}  1 for the state it is in
//   dcf77_signal_quality                 share of clear seconds over the last five minutes
//   dcf77_clock_offset_seconds           the computer's clock less the received time (only
//                                        while the time is held)
//   dcf77_samples_sent_total             samples that reached a time service's reader
//   dcf77_lock_frames_total              minute frames the time lock vouched for
//   dcf77_pulse_length_seconds           histogram, 5 ms buckets up to 0.3 s

#include "ReferenceService.h"

#include <string>

std::string MetricsText(const TServiceStatus &status);
