#include "gp/LocalTime.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <ctime>
#include <exception>

namespace OV::GP {

const boost::posix_time::ptime& unixEpoch()
{
    static const boost::posix_time::ptime epoch(boost::gregorian::date(1970, 1, 1), boost::posix_time::time_duration(0, 0, 0));
    return epoch;
}

boost::posix_time::ptime timeFromUnixSeconds(int32_t seconds)
{
    return unixEpoch() + boost::posix_time::microseconds(int64_t(seconds) * 1000000);
}

bool utcToLocalTime(const boost::posix_time::ptime& utc, boost::posix_time::ptime& local)
{
    using namespace boost::posix_time;
    if (utc.is_special()) return false;
    const time_duration sinceEpoch = utc - unixEpoch();
    // Whole seconds toward minus infinity, so that times before 1970 keep a positive fraction.
    int64_t wholeSeconds = sinceEpoch.total_seconds();
    time_duration fraction = sinceEpoch - seconds(long(wholeSeconds));
    if (fraction.is_negative()) {
        --wholeSeconds;
        fraction += seconds(1);
    }
    const std::time_t calendar = std::time_t(wholeSeconds);
    std::tm fields{};
    if (localtime_r(&calendar, &fields) == nullptr) return false;
    try {
        const boost::gregorian::date day(fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday);
        local = ptime(day, time_duration(fields.tm_hour, fields.tm_min, fields.tm_sec) + fraction);
    } catch (const std::exception&) {
        // The local date lies outside the range a ptime holds.
        return false;
    }
    return true;
}

} // namespace OV::GP
