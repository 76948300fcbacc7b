#include "gp/LocalTime.h"
#include "gp/StopWatch.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

namespace {

TEST(CounterConversion, MillisecondsAndMicrosecondsOfNanosecondTicks)
{
    struct Case {
        uint64_t ticks;
        int64_t milliseconds;
    };
    for (const Case& c : {Case{0, 0}, Case{999999, 0}, Case{1000000, 1}, Case{1500000000, 1500},
                          // Past 213 days the product ticks x 1000 no longer fits.
                          Case{uint64_t(300) * 86400 * 1000000000, int64_t(300) * 86400 * 1000},
                          Case{std::numeric_limits<uint64_t>::max(), 18446744073709}})
        EXPECT_EQ(OV::GP::countToMilliseconds(c.ticks), c.milliseconds) << c.ticks;
    EXPECT_EQ(OV::GP::ticksToMicroseconds(1999), 1);
    EXPECT_EQ(OV::GP::ticksToMicroseconds(-1999), -1);
    EXPECT_EQ(OV::GP::ticksToMicroseconds(1000000000), 1000000);

    OV::GP::StopWatch watch;
    const int64_t start = watch.start();
    const int64_t stop = watch.stop();
    EXPECT_EQ(watch.startCount(), start);
    EXPECT_EQ(watch.stopCount(), stop);
    EXPECT_GE(watch.elapsedTicks(), 0);
}

// The zone of the process for one test, and back.
class ZoneOfProcess {
public:
    explicit ZoneOfProcess(const char* zone)
    {
        if (const char* previous = std::getenv("TZ")) previous_ = previous;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneOfProcess()
    {
        if (previous_)
            setenv("TZ", previous_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> previous_;
};

TEST(LocalTime, UtcTimesBecomeTheZonesTimeWithTheirFraction)
{
    using namespace boost::posix_time;
    using boost::gregorian::date;
    ZoneOfProcess zone("CET-1CEST,M3.5.0,M10.5.0/3");
    struct Case {
        ptime utc;
        ptime local;
    };
    const Case cases[] = {
        {ptime(date(2024, 1, 15), hours(12) + microseconds(250000)), ptime(date(2024, 1, 15), hours(13) + microseconds(250000))},
        {ptime(date(2024, 7, 1), hours(23) + minutes(30)), ptime(date(2024, 7, 2), hours(1) + minutes(30))},
        // Before 1970 the fraction still belongs to its own second.
        {ptime(date(1969, 12, 31), hours(23) + seconds(59) + microseconds(500)),
         ptime(date(1970, 1, 1), seconds(59) + microseconds(500))},
    };
    for (const Case& c : cases) {
        ptime local;
        ASSERT_TRUE(OV::GP::utcToLocalTime(c.utc, local)) << to_simple_string(c.utc);
        EXPECT_EQ(local, c.local) << to_simple_string(c.utc);
    }

    const ptime untouched(date(2000, 1, 1));
    for (const ptime& special : {ptime(pos_infin), ptime(neg_infin), ptime(not_a_date_time)}) {
        ptime local = untouched;
        EXPECT_FALSE(OV::GP::utcToLocalTime(special, local));
        EXPECT_EQ(local, untouched);
    }
    // The last UTC hour a ptime holds is a day later here, which no ptime holds.
    ptime local = untouched;
    EXPECT_FALSE(OV::GP::utcToLocalTime(ptime(date(9999, 12, 31), hours(23) + minutes(30)), local));
    EXPECT_EQ(local, untouched);
}

} // namespace
