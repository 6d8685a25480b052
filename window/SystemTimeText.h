#pragma once

// The texts of the computer's own date, time and zone under the decoded time.

#include <QString>

class QLocale;

// The offset from UTC in force: "UTC:±0", "UTC:+2", "UTC:-5", and with its minutes where the
// zone is not a whole number of hours away from UTC: "UTC:+5:30", "UTC:-3:30".
QString ZoneOffsetText(int offsetFromUtcSeconds);

// The locale's long time format (hours, minutes and seconds in the locale's order, with its
// AM/PM marker where it has one) without the zone name that the long format carries: the zone
// has a label of its own beside it.
QString LongTimeFormatWithoutZone(const QLocale &locale);
