/*
 * Records audio through the driver opened as "wavfile" and compares the bytes of the resulting
 * file with what the host side wrote. The host callback wavHostSwitch fills the output halves from
 * patternByte, and the tests compute the same formula again to know what each file byte must be.
 * The global wavHost links callback and test: it holds plain pointers to the buffers and the
 * driver, so it has to be set before start() and they must outlive the run. Recordings can run
 * longer than asked, so expected sizes come from the device's switch count, not from a fixed
 * number.
 */
#include "platform/WavFileAudioDriver.h"

#include "platform/KnownFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <unistd.h>

using namespace platform::audio;

namespace {

// The host side: fills each output half with bytes that differ per switch,
// channel, frame and byte, so order, interleaving and swapping all show.
struct WavHostState {
    std::vector<BufferInfo>* buffers = nullptr;
    Driver* driver = nullptr;
    int32_t frames = 0;
    int32_t sampleBytes = 0;
    // Atomic because the callback raises it while the test thread resets it. record() sets it to 0
    // so that switch n of a run carries pattern n.
    std::atomic<int64_t> switches{0};
};
WavHostState wavHost;

uint8_t patternByte(int64_t switchNumber, int32_t channel, int32_t frame, int32_t byte)
{
    // The cast keeps the low eight bits: switch 1, channel 2, frame 3, byte 1 gives 7 + 62 + 9 +
    // 101 = 179, while switch 10, channel 0, frame 63, byte 1 gives 360 and wraps to 104.
    return uint8_t(switchNumber * 7 + channel * 31 + frame * 3 + byte * 101);
}

void wavHostSwitch(int32_t index, int32_t)
{
    // fetch_add returns the count before the increment, so the first switch after a reset writes
    // pattern 0, which is where the tests' loops over the file begin.
    const int64_t number = wavHost.switches.fetch_add(1);
    for (const BufferInfo& info : *wavHost.buffers) {
        auto* bytes = static_cast<uint8_t*>(info.buffers[index]);
        // Each channel has its own block with its samples back to back; with 3-byte samples, byte
        // 2 of frame 5 is at offset 17. Interleaving the channels is left to the driver and is
        // part of what the tests check.
        for (int32_t frame = 0; frame < wavHost.frames; ++frame)
            for (int32_t byte = 0; byte < wavHost.sampleBytes; ++byte)
                bytes[frame * wavHost.sampleBytes + byte] = patternByte(number, info.channel, frame, byte);
    }
    // Called last, when each channel of this half has been filled.
    wavHost.driver->outputReady();
}

std::vector<uint8_t> readWholeFile(const std::string& path)
{
    // A file that cannot be opened gives an empty vector, so callers check the size before they
    // index into the result.
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

std::string commandOutput(const std::string& command)
{
    std::string output;
    // When the pipe cannot be opened the result is an empty string, which then fails the caller's
    // comparison.
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
            output += buffer;
        pclose(pipe);
    }
    // The tools end their answer with a newline; without this cut no comparison with a plain
    // string would match.
    while (!output.empty() && (output.back() == '\n' || output.back() == ' '))
        output.pop_back();
    return output;
}

bool haveSox()
{
    return std::system("sox --version >/dev/null 2>&1") == 0;
}

class WavFileAudioDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetSimulatedDevices();
        // The process id and the test name keep runs that go on at the same time out of each
        // other's files.
        folder = ::testing::TempDir() + "wavdevice-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Neither the folder nor "sub" is created here, so a recording only succeeds when the
        // driver makes the missing folders itself.
        path = folder + "/sub/out.wav";
        setWavFilePath(path);
    }
    void TearDown() override
    {
        // The driver goes first, while the buffers it was given still exist; left to member
        // destruction, `buffers` would be destroyed before `driver`. This also covers a test that
        // an ASSERT ended while the device was playing.
        driver.reset();
        resetSimulatedDevices();
        setWavFilePath("");
        std::filesystem::remove_all(folder);
    }

    // Records `switches` or more buffers of `frames` with buffers for `channels`.
    void record(const SimulatedDriverConfig& config, const std::vector<int32_t>& channels, int32_t frames,
                int64_t switches)
    {
        auto device = findSimulatedDevice(kWavFileDeviceName);
        device->setConfig(config);
        driver = openDriver("wavfile");
        ASSERT_NE(driver, nullptr);
        ASSERT_TRUE(driver->init(nullptr));
        buffers.clear();
        // The half pointers start out null; createBuffers() fills them in, and wavHostSwitch
        // writes through them.
        for (int32_t channel : channels)
            buffers.push_back(BufferInfo{0, channel, {nullptr, nullptr}});
        // All of wavHost has to be in place before start(), since the callback reads it from the
        // first switch on.
        wavHost.buffers = &buffers;
        wavHost.driver = driver.get();
        wavHost.frames = frames;
        wavHost.sampleBytes = sampleTypeBytes(config.outputType);
        wavHost.switches = 0;
        Callbacks callbacks{wavHostSwitch, nullptr, nullptr, nullptr};
        ASSERT_EQ(driver->createBuffers(buffers.data(), int32_t(buffers.size()), frames, &callbacks), kOk);
        ASSERT_EQ(driver->start(), kOk);
        // A lower bound only: further switches may happen before stop() takes effect, so callers
        // ask the device for the final count afterwards.
        ASSERT_TRUE(device->waitForSwitches(switches, std::chrono::seconds(10)));
        ASSERT_EQ(driver->stop(), kOk);
    }

    std::string folder;
    std::string path;
    std::unique_ptr<Driver> driver;
    std::vector<BufferInfo> buffers;
};

TEST_F(WavFileAudioDriverTest, PathDefaultsToTheDataFolder)
{
    // An empty path selects the default below the local data folder, while any other path comes
    // back unchanged.
    setWavFilePath("");
    const auto data = platform::knownFolderPath(platform::KnownFolder::kLocalData);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(getWavFilePath(), *data + "/tessaro/output.wav");
    setWavFilePath("/somewhere/else.wav");
    EXPECT_EQ(getWavFilePath(), "/somewhere/else.wav");
}

// Covers both header shapes: 44 bytes for integer samples, and 58 bytes for floating point, which
// has a longer "fmt " chunk and a "fact" chunk. The first case holds 3 * 64 frames of 2 channels
// at 2 bytes, so 768 (0x0300) data bytes.
TEST_F(WavFileAudioDriverTest, GoldenHeaders)
{
    struct GoldenCase {
        SampleType type;
        double rate;
        int32_t outputs;
        std::vector<uint8_t> header;
    };
    // Sizes for 3 switches of 64 frames.
    const GoldenCase cases[] = {
        {kInt16LSB,
         48000.0,
         2,
         {'R', 'I', 'F', 'F', 0x24, 0x03, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 2, 0,
          0x80, 0xBB, 0, 0, 0x00, 0xEE, 0x02, 0, 4, 0, 16, 0, 'd', 'a', 't', 'a', 0x00, 0x03, 0, 0}},
        {kFloat64MSB,
         44100.0,
         1,
         {'R', 'I', 'F', 'F', 0x32, 0x06, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 18, 0, 0, 0, 3, 0, 1, 0,
          0x44, 0xAC, 0, 0, 0x20, 0x62, 0x05, 0, 8, 0, 64, 0, 0, 0, 'f', 'a', 'c', 't', 4, 0, 0, 0, 0xC0, 0, 0, 0,
          'd', 'a', 't', 'a', 0x00, 0x06, 0, 0}},
        {kInt24LSB,
         96000.0,
         1,
         {'R', 'I', 'F', 'F', 0x64, 0x02, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
          0x00, 0x77, 0x01, 0, 0x00, 0x65, 0x04, 0, 3, 0, 24, 0, 'd', 'a', 't', 'a', 0x40, 0x02, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.type));
        SimulatedDriverConfig config;
        config.inputs = 0;
        config.outputs = c.outputs;
        config.outputType = c.type;
        config.rate = c.rate;
        config.minimumFrames = 64;
        // Stop after exactly three switches: capture bounds nothing, so count them.
        std::vector<int32_t> channels;
        for (int32_t channel = 0; channel < c.outputs; ++channel)
            channels.push_back(channel);
        record(config, channels, 64, 3);
        const auto bytes = readWholeFile(path);
        const auto switches = findSimulatedDevice(kWavFileDeviceName)->switchCount();
        ASSERT_GE(switches, 3);
        // Golden bytes are for three switches; later switches grow the sizes.
        auto expected = c.header;
        const size_t headerBytes = expected.size();
        const uint32_t frames = uint32_t(switches * 64);
        const uint32_t data = frames * uint32_t(c.outputs * sampleTypeBytes(c.type));
        // Writes the sizes of the actual run into the golden header, lowest byte first, so that
        // extra switches do not fail the comparison.
        for (int i = 0; i < 4; ++i) {
            // With exactly three switches the literal table is checked before it is overwritten
            // below; otherwise the patching would hide a wrong size in it.
            if (switches == 3) {
                ASSERT_EQ(expected[headerBytes - 4 + i], uint8_t(data >> (8 * i))) << "the golden size";
            }
            // The RIFF size leaves out its own first 8 bytes: 768 + 44 - 8 = 804, stored as 0x24
            // 0x03.
            expected[4 + i] = uint8_t((data + headerBytes - 8) >> (8 * i));
            expected[headerBytes - 4 + i] = uint8_t(data >> (8 * i));
            // Only the floating-point header has a frame count, in the "fact" chunk at offset 46.
            if (headerBytes == 58)
                expected[46 + i] = uint8_t(frames >> (8 * i));
        }
        // Has to pass before std::equal, which reads as many bytes from the file as the header
        // has.
        ASSERT_EQ(bytes.size(), headerBytes + data);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin()));
        // Dropped here because record() assigns the new driver over the old one, which would
        // otherwise still exist while the next is being opened.
        driver.reset();
    }
}

TEST_F(WavFileAudioDriverTest, EverySampleTypeInTheFile)
{
    // `swapped` marks the types whose host bytes are big-endian and must appear reversed in the
    // little-endian file. `formatTag` is 1 for integer and 3 for floating-point samples, and
    // `soxEncoding` is the text sox prints for them.
    struct TypeCase {
        SampleType type;
        bool swapped;
        int formatTag;
        const char* soxEncoding;
    };
    const TypeCase cases[] = {
        {kInt16LSB, false, 1, "Signed Integer PCM"},   {kInt16MSB, true, 1, "Signed Integer PCM"},
        {kInt24LSB, false, 1, "Signed Integer PCM"},   {kInt24MSB, true, 1, "Signed Integer PCM"},
        {kInt32LSB, false, 1, "Signed Integer PCM"},   {kInt32MSB, true, 1, "Signed Integer PCM"},
        {kInt32LSB16, false, 1, "Signed Integer PCM"}, {kInt32MSB24, true, 1, "Signed Integer PCM"},
        {kFloat32LSB, false, 3, "Floating Point PCM"}, {kFloat32MSB, true, 3, "Floating Point PCM"},
        {kFloat64LSB, false, 3, "Floating Point PCM"}, {kFloat64MSB, true, 3, "Floating Point PCM"},
    };
    const bool sox = haveSox();
    if (!sox)
        std::fprintf(stderr, "sox is missing: the file is checked by this test's reader only\n");
    constexpr int32_t kFrames = 128;
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.type));
        SimulatedDriverConfig config;
        config.inputs = 0;
        config.outputs = 3;
        config.outputType = c.type;
        // Channel 1 gets no buffer: silence in the file.
        record(config, {0, 2}, kFrames, 2);
        const auto switches = findSimulatedDevice(kWavFileDeviceName)->switchCount();
        const auto bytes = readWholeFile(path);
        const int32_t sampleBytes = sampleTypeBytes(c.type);
        // Floating point adds 14 bytes: 2 for the extension size in "fmt " and 12 for the "fact"
        // chunk.
        const size_t headerBytes = c.formatTag == 3 ? 58 : 44;
        ASSERT_EQ(bytes.size(), headerBytes + size_t(switches * kFrames * 3 * sampleBytes));
        EXPECT_EQ(bytes[20], c.formatTag);
        // The bit depth is that of the whole container, also for types such as kInt32LSB16 whose
        // name carries a second number.
        EXPECT_EQ(bytes[34], 8 * sampleBytes);
        size_t at = headerBytes;
        // Collected into one flag so that a wrong layout gives one failure per sample type instead
        // of one per byte.
        bool matches = true;
        for (int64_t n = 0; n < switches; ++n)
            for (int32_t frame = 0; frame < kFrames; ++frame)
                for (int32_t channel = 0; channel < 3; ++channel)
                    for (int32_t byte = 0; byte < sampleBytes; ++byte, ++at) {
                        // For a swapped 3-byte sample, file byte 0 must be host byte 2, and file
                        // byte 2 host byte 0.
                        const int32_t source = c.swapped ? sampleBytes - 1 - byte : byte;
                        const uint8_t want = channel == 1 ? 0 : patternByte(n, channel, frame, source);
                        matches = matches && bytes[at] == want;
                    }
        EXPECT_TRUE(matches);
        if (sox) {
            EXPECT_EQ(commandOutput("sox --i -e '" + path + "'"), c.soxEncoding);
            EXPECT_EQ(commandOutput("sox --i -b '" + path + "'"), std::to_string(8 * sampleBytes));
            EXPECT_EQ(commandOutput("sox --i -c '" + path + "'"), "3");
            // The config sets no rate, so this is the default of SimulatedDriverConfig.
            EXPECT_EQ(commandOutput("sox --i -r '" + path + "'"), "48000");
            // sox counts samples per channel here, which means frames: two switches give 256,
            // whatever the number of channels.
            EXPECT_EQ(commandOutput("sox --i -s '" + path + "'"), std::to_string(switches * kFrames));
        }
        driver.reset();
    }
}

TEST_F(WavFileAudioDriverTest, SoxDecodesTheSamples)
{
    if (!haveSox())
        GTEST_SKIP() << "sox is missing";
    SimulatedDriverConfig config;
    config.inputs = 0;
    config.outputs = 2;
    config.outputType = kInt16MSB;
    record(config, {0, 1}, 64, 2);
    const auto switches = findSimulatedDevice(kWavFileDeviceName)->switchCount();
    const std::string raw = folder + "/decoded.raw";
    // Headerless signed 16-bit little-endian output, so the decoded file is 4 bytes per frame and
    // nothing else.
    ASSERT_EQ(std::system(("sox '" + path + "' -t raw -e signed -b 16 -L '" + raw + "'").c_str()), 0);
    const auto decoded = readWholeFile(raw);
    ASSERT_EQ(decoded.size(), size_t(switches * 64 * 2 * 2));
    // Big-endian in the buffer, so the host's first byte is the high one.
    for (size_t sample = 0; sample < decoded.size() / 2; ++sample) {
        // One switch is 64 frames of 2 channels, or 128 samples. Sample 131 is therefore switch 1,
        // frame 1, channel 1.
        const auto n = int64_t(sample / 128);
        const auto frame = int32_t(sample % 128 / 2);
        const auto channel = int32_t(sample % 2);
        ASSERT_EQ(decoded[2 * sample + 1], patternByte(n, channel, frame, 0)) << sample;
        ASSERT_EQ(decoded[2 * sample], patternByte(n, channel, frame, 1)) << sample;
    }
}

TEST_F(WavFileAudioDriverTest, RestartRewritesAndDestructionPatches)
{
    SimulatedDriverConfig config;
    config.inputs = 0;
    config.outputType = kInt32LSB; // a 44-byte header
    record(config, {0, 1}, 256, 4);
    const auto first = readWholeFile(path).size();
    ASSERT_GT(first, 44u);

    // A second run starts a new file; dropping the driver while it runs
    // still leaves a consistent header.
    auto device = findSimulatedDevice(kWavFileDeviceName);
    // The host numbering restarts for the new run, but the device count goes on, so its value is
    // noted and subtracted at the end.
    wavHost.switches = 0;
    const int64_t before = device->switchCount();
    ASSERT_EQ(driver->start(), kOk);
    ASSERT_TRUE(device->waitForSwitches(before + 1, std::chrono::seconds(10)));
    // No stop() before this on purpose: destruction alone has to end the run and complete the
    // header.
    driver.reset();
    const auto bytes = readWholeFile(path);
    ASSERT_GE(bytes.size(), 44u);
    // The top byte is made unsigned before the shift, because a byte of 0x80 or more shifted by 24
    // as an int would reach the sign bit.
    const uint32_t dataSize = bytes[40] | bytes[41] << 8 | bytes[42] << 16 | uint32_t(bytes[43]) << 24;
    const uint32_t riffSize = bytes[4] | bytes[5] << 8 | bytes[6] << 16 | uint32_t(bytes[7]) << 24;
    EXPECT_EQ(dataSize, bytes.size() - 44);
    EXPECT_EQ(riffSize, bytes.size() - 8);
    EXPECT_EQ(dataSize % (256 * 2 * 4), 0u);
    // 2048 bytes make one switch. Equality with the switches of the second run alone shows that
    // nothing of the first recording is left in the file.
    EXPECT_EQ(dataSize / (256 * 2 * 4), uint32_t(device->switchCount() - before));
}

uint32_t littleEndian32(const std::vector<uint8_t>& bytes, size_t at)
{
    // Needs four bytes from `at` on; the callers make sure of at least 44 before they read.
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24;
}

// While it plays the header counts what is on disk, brought up to date once
// per second of audio: a program killed meanwhile leaves a playable file.
TEST_F(WavFileAudioDriverTest, HeaderFollowsTheRecordingWhilePlaying)
{
    SimulatedDriverConfig config;
    config.inputs = 0;
    config.outputType = kInt16LSB; // a 44-byte header
    config.rate = 44100.0;
    auto device = findSimulatedDevice(kWavFileDeviceName);
    device->setConfig(config);
    driver = openDriver("wavfile");
    ASSERT_TRUE(driver->init(nullptr));
    buffers = {BufferInfo{0, 0, {nullptr, nullptr}}, BufferInfo{0, 1, {nullptr, nullptr}}};
    wavHost.buffers = &buffers;
    wavHost.driver = driver.get();
    wavHost.frames = 1024;
    wavHost.sampleBytes = 2;
    Callbacks callbacks{wavHostSwitch, nullptr, nullptr, nullptr};
    ASSERT_EQ(driver->createBuffers(buffers.data(), 2, 1024, &callbacks), kOk);
    ASSERT_EQ(driver->start(), kOk);
    // 44 switches of 1024 frames are a second at 44.1 kHz: from the 44th on
    // the header counts whole steps of them.
    ASSERT_TRUE(device->waitForSwitches(50, std::chrono::seconds(10)));
    // Read while the device still plays, so the file may already hold more audio than its header
    // counts; hence the lower bound on the file size below.
    const auto bytes = readWholeFile(path);
    ASSERT_GE(bytes.size(), 44u);
    const uint32_t dataSize = littleEndian32(bytes, 40);
    // 43 * 1024 = 44032 frames fall just short of 44100, 44 * 1024 = 45056 pass it. At 4 bytes a
    // frame one step is 180224 bytes.
    constexpr uint32_t kStep = 44u * 1024 * 2 * 2;
    EXPECT_GE(dataSize, kStep);
    EXPECT_EQ(dataSize % kStep, 0u);
    EXPECT_EQ(littleEndian32(bytes, 4), dataSize + 36);
    EXPECT_GE(bytes.size(), 44u + dataSize);
    EXPECT_EQ(driver->stop(), kOk);
}

// A second recorder finds the file locked by the first: it records into
// "out-2.wav" and says so, and neither recording has bytes of the other.
TEST_F(WavFileAudioDriverTest, FileInUseGoesToTheNextFreeName)
{
    SimulatedDriverConfig config;
    config.inputs = 0;
    config.outputType = kInt32LSB;
    auto device = findSimulatedDevice(kWavFileDeviceName);
    device->setConfig(config);
    std::unique_ptr<Driver> first = openDriver("wavfile");
    std::unique_ptr<Driver> second = openDriver("wavfile");
    std::vector<BufferInfo> firstBuffers{BufferInfo{0, 0, {nullptr, nullptr}}};
    std::vector<BufferInfo> secondBuffers{BufferInfo{0, 0, {nullptr, nullptr}}};
    // Leaves the buffers alone, as only names and sizes are checked here, and does not touch
    // wavHost, which could describe just one of the two drivers.
    Callbacks quiet{[](int32_t, int32_t) {}, nullptr, nullptr, nullptr};
    for (auto* pair : {&first, &second}) {
        ASSERT_TRUE((*pair)->init(nullptr));
        auto& infos = pair == &first ? firstBuffers : secondBuffers;
        ASSERT_EQ((*pair)->createBuffers(infos.data(), 1, 256, &quiet), kOk);
    }
    ASSERT_EQ(first->start(), kOk);
    EXPECT_EQ(getWavFileInUse(), path);
    ASSERT_EQ(second->start(), kOk);
    const std::string other = folder + "/sub/out-2.wav";
    EXPECT_EQ(getWavFileInUse(), other);
    // Both drivers must be gone before the files are read, since that is what completes their
    // headers.
    second.reset();
    first.reset();
    for (const std::string& file : {path, other}) {
        const auto bytes = readWholeFile(file);
        ASSERT_GE(bytes.size(), 44u) << file;
        EXPECT_EQ(littleEndian32(bytes, 40), bytes.size() - 44) << file;
    }

    // Once the first has let go, the next start takes the wanted name again.
    std::unique_ptr<Driver> third = openDriver("wavfile");
    ASSERT_TRUE(third->init(nullptr));
    // The buffers of the first driver are free again. Being declared last, `third` is also
    // destroyed before the buffers and callbacks it uses, although it is never stopped.
    ASSERT_EQ(third->createBuffers(firstBuffers.data(), 1, 256, &quiet), kOk);
    ASSERT_EQ(third->start(), kOk);
    EXPECT_EQ(getWavFileInUse(), path);
}

TEST_F(WavFileAudioDriverTest, UnwritablePathFailsTheStart)
{
    // A folder where the file should be.
    std::filesystem::create_directories(path);
    auto device = findSimulatedDevice(kWavFileDeviceName);
    driver = openDriver("wavfile");
    ASSERT_TRUE(driver->init(nullptr));
    BufferInfo info{0, 0, {nullptr, nullptr}};
    std::vector<BufferInfo> one{info};
    wavHost.buffers = &one;
    Callbacks callbacks{wavHostSwitch, nullptr, nullptr, nullptr};
    ASSERT_EQ(driver->createBuffers(one.data(), 1, 256, &callbacks), kOk);
    // The failure is reported by start(), not by the earlier init() or createBuffers(), and must
    // leave the device stopped.
    EXPECT_EQ(driver->start(), kHardwareMalfunction);
    EXPECT_FALSE(device->isRunning());
}

} // namespace
