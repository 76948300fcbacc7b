#include "LinkTestSupport.h"

#include "scrivo-common/ipc/ShmemAnnouncer.h"
#include "scrivo-common/ipc/ShmemDiscoverer.h"

#include "BesideProgram.h"
#include "ChildProcess.h"

#include <boost/interprocess/mapped_region.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

namespace {

using namespace ov::scrivo::ipc;
using link_test::ManualClock;
using link_test::OwnService;
using link_test::RecordedLog;

struct Row {
    ServiceEndpoint endpoint;
    uint64_t stamp = 0;
};

// The table as plain records: a copy of its elements would live in the segment.
std::vector<Row> tableOf(const ServiceDiscoverySettings& settings)
{
    std::vector<Row> rows;
    auto access = makeShmemAccess(settings);
    EXPECT_TRUE(access->execute([&](ShmemEndpointTable& table) {
        for (const ShmemEndpoint& e : table) {
            rows.push_back({{e.version, std::string(e.name.data(), e.name.size()), e.computerId, e.port,
                             std::string(e.extraInfo.data(), e.extraInfo.size()),
                             std::string(e.instanceInfo.data(), e.instanceInfo.size())},
                            e.stamp});
        }
    }));
    return rows;
}

// Puts an element of another writer into the table.
void writeElement(const ServiceDiscoverySettings& settings, ServiceEndpoint endpoint, uint64_t stamp)
{
    auto access = makeShmemAccess(settings);
    access->execute([&](ShmemEndpointTable& table) {
        ShmemEndpoint element(endpoint, ShmemAllocator<char>(access->segmentManager()));
        element.stamp = stamp;
        table.push_back(std::move(element));
    });
}

std::vector<DiscoveredServiceEndpoint> readOnce(const ServiceDiscoverySettings& settings, const ManualClock& clock)
{
    boost::asio::io_context context;
    ShmemDiscoverer discoverer(context, settings, clock);
    std::vector<DiscoveredServiceEndpoint> seen;
    discoverer.setDiscoveryHandler([&](DiscoveredServiceEndpoint e) { seen.push_back(std::move(e)); });
    discoverer.readServiceEndpoints();
    return seen;
}

TEST(ShmemAccess, TheFirstParticipantCreatesAPrivateEmptyTable)
{
    OwnService service("create");
    auto access = makeShmemAccess(service.settings);
    size_t elements = 99;
    EXPECT_TRUE(access->execute([&](ShmemEndpointTable& table) { elements = table.size(); }));
    EXPECT_EQ(elements, 0u);
    for (const char* suffix : {"_shm", "_mtx"}) {
        struct stat status {};
        ASSERT_EQ(stat(("/dev/shm/" + service.stem + suffix).c_str(), &status), 0) << suffix;
        EXPECT_EQ(status.st_mode & 0777, 0600u) << suffix;
    }
    struct stat segment {};
    stat(("/dev/shm/" + service.stem + "_shm").c_str(), &segment);
    EXPECT_EQ(segment.st_size, 1048576);
}

TEST(ShmemAccess, AThrowingOperationIsLoggedAndFreesTheLock)
{
    OwnService service("throw");
    RecordedLog log;
    auto access = makeShmemAccess(service.settings);
    EXPECT_FALSE(access->execute([](ShmemEndpointTable&) { throw std::runtime_error("broken"); }));
    EXPECT_EQ(log->count("Cought exception: broken"), 1u);
    EXPECT_TRUE(access->execute([](ShmemEndpointTable&) {}));
}

// A holder that died leaves the lock word at 1.
void holdLockWord(const std::string& stem)
{
    namespace bip = boost::interprocess;
    bip::shared_memory_object object(bip::open_only, (stem + "_mtx").c_str(), bip::read_write);
    bip::mapped_region region(object, bip::read_write, 0, 12);
    const uint32_t held = 1;
    std::memcpy(static_cast<char*>(region.get_address()) + 8, &held, sizeof held);
}

TEST(ShmemAccess, ALockLeftHeldStopsReadersAndIsSeizedByTheNextWriter)
{
    OwnService service("seize");
    RecordedLog log;
    ManualClock clock;
    boost::asio::io_context context;
    makeShmemAccess(service.settings);
    holdLockWord(service.stem);

    ShmemDiscoverer reader(context, service.settings, clock);
    EXPECT_EQ(log->count("Failed updating endpoints from within shared memory."), 1u);

    ShmemAnnouncer writer(context, service.settings, clock);
    writer.start();
    EXPECT_EQ(log->count("Seized shared memory ownership"), 1u);
    ASSERT_EQ(tableOf(service.settings).size(), 1u);
    reader.readServiceEndpoints();
    EXPECT_EQ(log->count("Seized shared memory ownership"), 1u);
    EXPECT_EQ(log->count("Failed updating endpoints from within shared memory."), 1u);
}

TEST(ShmemAnnouncer, RefreshesItsOwnElementAndRemovesItAtStop)
{
    OwnService service("announce");
    ManualClock clock;
    boost::asio::io_context context;
    service.settings.endpoint.instanceInfo = std::string("a\0b\0", 4);
    ShmemAnnouncer announcer(context, service.settings, clock);
    EXPECT_TRUE(tableOf(service.settings).empty()) << "the constructor writes nothing";

    announcer.start();
    auto table = tableOf(service.settings);
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].stamp, clock.steady);
    EXPECT_EQ(table[0].endpoint.instanceInfo, std::string("a\0b\0", 4));

    // A new description goes out with the next refresh, into the same element.
    announcer.setInstanceInfo("second");
    EXPECT_EQ(tableOf(service.settings)[0].endpoint.instanceInfo, std::string("a\0b\0", 4));
    clock.advanceMs(600);
    announcer.refresh();
    table = tableOf(service.settings);
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].stamp, clock.steady);
    EXPECT_EQ(table[0].endpoint.instanceInfo, "second");

    announcer.stop();
    EXPECT_TRUE(tableOf(service.settings).empty());
}

TEST(ShmemAnnouncer, ANewAnnouncerPurgesElementsOlderThanItsPeriod)
{
    OwnService service("purge");
    ManualClock clock;
    boost::asio::io_context context;
    ServiceEndpoint other = service.settings.endpoint;
    const struct {
        uint16_t port;
        uint64_t age;
        bool kept;
    } elements[] = {{50001, 601, false}, {50002, 600, true}, {50003, 0, true}, {50004, 5000, false}};
    for (const auto& element : elements) {
        other.port = element.port;
        writeElement(service.settings, other, clock.steady - element.age);
    }
    ShmemAnnouncer announcer(context, service.settings, clock);
    std::vector<uint16_t> ports;
    for (const Row& row : tableOf(service.settings))
        ports.push_back(row.endpoint.port);
    EXPECT_EQ(ports, (std::vector<uint16_t>{50002, 50003}));
}

TEST(ShmemAnnouncer, StopRemovesEveryElementOfItsKey)
{
    OwnService service("duplicates");
    ManualClock clock;
    boost::asio::io_context context;
    ServiceEndpoint other = service.settings.endpoint;
    writeElement(service.settings, other, clock.steady);
    other.port = 50009;
    writeElement(service.settings, other, clock.steady);
    writeElement(service.settings, service.settings.endpoint, clock.steady);
    ShmemAnnouncer announcer(context, service.settings, clock);
    announcer.stop();
    const auto table = tableOf(service.settings);
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].endpoint.port, 50009);
}

TEST(ShmemDiscoverer, ReportsElementsUpToMaxAgeWithEveryByte)
{
    OwnService service("ages");
    ManualClock clock;
    ServiceEndpoint other = service.settings.endpoint;
    other.instanceInfo = std::string("\x82\0\0name", 7);
    other.port = 50011;
    writeElement(service.settings, other, clock.steady - 2500);
    other.port = 50012;
    writeElement(service.settings, other, clock.steady - 2501);

    const auto seen = readOnce(service.settings, clock);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].endpoint.port, 50011);
    EXPECT_EQ(seen[0].endpoint.instanceInfo, other.instanceInfo);
    EXPECT_EQ(seen[0].endpoint.name, service.settings.endpoint.name);
    EXPECT_EQ(seen[0].address, "127.0.0.1");
    EXPECT_EQ(seen[0].timestamp, clock.ticks);
    EXPECT_EQ(tableOf(service.settings).size(), 2u) << "a reader never removes";
}

TEST(ShmemDiscoverer, NothingIsReportedFromItsOwnConstructor)
{
    OwnService service("constructor");
    ManualClock clock;
    writeElement(service.settings, service.settings.endpoint, clock.steady);
    boost::asio::io_context context;
    ShmemDiscoverer discoverer(context, service.settings, clock);
    int seen = 0;
    discoverer.setDiscoveryHandler([&](DiscoveredServiceEndpoint) { ++seen; });
    EXPECT_EQ(seen, 0);
    discoverer.readServiceEndpoints();
    EXPECT_EQ(seen, 1);
}

// The offsets and lengths of a string, as another process could leave them.
void corruptLongString(ShmemString& text, uint64_t lengthWord, int64_t offset)
{
    char* raw = reinterpret_cast<char*>(&text);
    std::memcpy(raw + 8, &lengthWord, 8);
    std::memcpy(raw + 24, &offset, 8);
}

TEST(ShmemDiscoverer, ElementsPointingOutsideTheSegmentAreSkippedWithOneLogLine)
{
    OwnService service("outside");
    RecordedLog log;
    ManualClock clock;
    ServiceEndpoint other = service.settings.endpoint;
    other.extraInfo = std::string(100, 'x');  // long enough to live outside the element
    for (uint16_t port : {50021, 50022, 50023})
        other.port = port, writeElement(service.settings, other, clock.steady);
    char saved[2][sizeof(ShmemString)];
    auto access = makeShmemAccess(service.settings);
    access->execute([&](ShmemEndpointTable& table) {
        std::memcpy(saved[0], &table[0].extraInfo, sizeof(ShmemString));
        std::memcpy(saved[1], &table[2].extraInfo, sizeof(ShmemString));
        corruptLongString(table[0].extraInfo, uint64_t(1) << 40, 0);         // a length past the end
        corruptLongString(table[2].extraInfo, 100u << 1, int64_t(1) << 36);  // a pointer past the end
    });
    boost::asio::io_context context;
    ShmemDiscoverer discoverer(context, service.settings, clock);
    std::vector<uint16_t> ports;
    discoverer.setDiscoveryHandler([&](DiscoveredServiceEndpoint e) { ports.push_back(e.endpoint.port); });
    discoverer.readServiceEndpoints();
    discoverer.readServiceEndpoints();
    EXPECT_EQ(ports, (std::vector<uint16_t>{50022, 50022}));
    EXPECT_EQ(log->count("Skipped shared memory endpoints that point outside the segment"), 1u);
    // The strings back as they were, so that they can be freed.
    access->execute([&](ShmemEndpointTable& table) {
        std::memcpy(static_cast<void*>(&table[0].extraInfo), saved[0], sizeof(ShmemString));
        std::memcpy(static_cast<void*>(&table[2].extraInfo), saved[1], sizeof(ShmemString));
        table.clear();
    });
}

TEST(ShmemTable, AnIndependentReaderFindsTheElement)
{
    OwnService service("python");
    boost::asio::io_context context;
    service.settings.endpoint.instanceInfo = std::string("\x91\xa4zero\0bytes\0", 13);
    ShmemAnnouncer announcer(context, service.settings);
    announcer.start();
    const uint64_t stamp = tableOf(service.settings).at(0).stamp;

    const std::string python = "/usr/bin/python3";
    const std::string output = std::string(std::getenv("TEST_TMPDIR") ? std::getenv("TEST_TMPDIR") : "/tmp") +
                               "/shmem-reader-" + std::to_string(getpid()) + ".txt";
    ASSERT_EQ(testing_support::runToEnd({python, testing_support::besideProgramText(TESSARO_SHMEM_READER),
                                         "/dev/shm/" + service.stem + "_shm", service.settings.endpoint.name,
                                         std::to_string(service.settings.endpoint.port)},
                                        testing_support::environmentWith("PYTHONDONTWRITEBYTECODE", "1"), output),
              0);
    std::ifstream in(output);
    std::string stampText, versionText, instanceHex, computerText;
    in >> stampText >> versionText >> computerText >> instanceHex;
    in.close();
    std::remove(output.c_str());
    EXPECT_EQ(stampText, std::to_string(stamp));
    EXPECT_EQ(versionText, "11.0");
    EXPECT_EQ(computerText, "001a2b3c4d5e0000:0000000500000003");
    EXPECT_EQ(instanceHex, "91a47a65726f00627974657300");
}

} // namespace
