#pragma once

// The status file's content: one small JSON object.
//
// {"state":"locked","station":"dcf77","station_title":"DCF77 (77.5 kHz, Mainflingen, Germany)",
//  "last_time":"2026-12-15T14:05:00Z","quality":0.97,"samples_sent":1234,
//  "last_error":"","hint":"","recording":null,"updated":"2026-12-15T14:05:12Z","clock_offset_ms":-1.3,
//  "hours":[{"start":"2026-12-14T15:00:00Z","lock_minutes":0,"quality":null},...
//           {"start":"2026-12-15T14:00:00Z","lock_minutes":5,"quality":0.96}],
//  "pulse_lengths":{"minutes":10,"bin_ms":5,"counts":[0,0,...],"longer":0}}
// state is "stopped" in the file a clean stop leaves (then clock_offset_ms is null), else the
// lock's state; station is the one the lock reads (--station: dcf77, msf, wwvb, jjy40, jjy60) and
// station_title its name, carrier and place; last_time is null until a time was locked; last_error
// is the latest problem of the port or a sink, empty while there is none; hint is advice about the
// port that is no error (a USB adapter that passes line changes late), empty when there is none;
// recording names the file played in place of a port (dcf77d --replay: the time is the
// recording's), null for a port; clock_offset_ms is the computer's clock less the received time
// (the receiver's delay taken off), null while the time is not held. hours are the 24 UTC hours of
// the computer's clock up to the current one, oldest first, with the minutes the lock vouched for
// and its mean quality (null for an hour the service did not run). pulse_lengths counts the pulses
// of the last ten minutes by length, in 5 ms bins from 0 to 300 ms; longer ones are counted apart.

#include "ReferenceService.h"

#include <string>

std::string StatusJson(const TServiceStatus &status, std::int64_t nowPosixSeconds);
