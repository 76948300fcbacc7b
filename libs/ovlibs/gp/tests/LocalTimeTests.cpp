/*
 * Checks that signed 32-bit Unix seconds become the right calendar times on both sides of the
 * epoch.
 */
#include "gp/LocalTime.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

TEST(UnixSeconds, CountFromTheEpochInBothDirections)
{
    using boost::posix_time::to_iso_extended_string;
    EXPECT_EQ(to_iso_extended_string(OV::GP::unixEpoch()), "1970-01-01T00:00:00");
    struct Case {
        int32_t seconds;
        const char* time;
    };
    // INT32_MAX is 24855 whole days and 11647 seconds, hence 03:14:07. Negative counts run
    // backwards, so -1 is the last second of 1969.
    const Case cases[] = {
        {0, "1970-01-01T00:00:00"},
        {-1, "1969-12-31T23:59:59"},
        {86400, "1970-01-02T00:00:00"},
        {INT32_MAX, "2038-01-19T03:14:07"},
        {INT32_MIN, "1901-12-13T20:45:52"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(to_iso_extended_string(OV::GP::timeFromUnixSeconds(c.seconds)), c.time);
    }
    EXPECT_EQ(OV::GP::timeFromUnixSeconds(0), OV::GP::unixEpoch());
}

} // namespace
