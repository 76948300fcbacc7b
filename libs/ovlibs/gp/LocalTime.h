#pragma once
// A UTC time as the machine's local time, for dates shown to the user.

#include <boost/date_time/posix_time/ptime.hpp>

namespace OV::GP {

// False, `local` untouched, for a special time (not a date-time, plus or minus
// infinity) or one the system cannot convert; the input's fraction of a
// second is kept. Any thread.
bool utcToLocalTime(const boost::posix_time::ptime& utc, boost::posix_time::ptime& local);

} // namespace OV::GP
