#pragma once
// A UTC time as the machine's local time, for dates shown to the user, and
// times stored as seconds since 1970.

#include <boost/date_time/posix_time/ptime.hpp>

#include <cstdint>

namespace OV::GP {

// 1970-01-01 00:00:00 UTC; built once on first use, never written.
const boost::posix_time::ptime& unixEpoch();
// The epoch plus that many seconds: 0 the epoch itself, -1 1969-12-31 23:59:59.
boost::posix_time::ptime timeFromUnixSeconds(int32_t seconds);

// False, `local` untouched, for a special time (not a date-time, plus or minus
// infinity) or one the system cannot convert; the input's fraction of a
// second is kept. Any thread.
bool utcToLocalTime(const boost::posix_time::ptime& utc, boost::posix_time::ptime& local);

} // namespace OV::GP
