// Sample files written by sox, decoded here and by sox: both must give the
// same values. sox is an independent decoder, so a layout slip made alike in
// a writer and a reader of ours cannot hide.

#include "engine/patch/SampleFileReader.h"
#include "engine/patch/SamplePlainData.h"

#include "TempFolder.h"
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/patch/BSample.h"
#include "formats/files/BFile.h"
#include "formats/files/BPath.h"
#include "gp/ByteOrder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int64_t kSoxFrames = 2205; // odd: 8-bit mono data needs its pad byte
constexpr int32_t kSoxRate = 32000;

// How a file is made from what sox writes.
enum class SoxMake {
    AsWritten,
    AifcTwos,  // the AIFC "NONE" file renamed "twos" (the same big-endian words)
    AifcSowt,  // the AIFC "NONE" file as "sowt", its 16-bit words byte-swapped
    Snd,       // sox's raw little-endian 16-bit words behind an SND header
};

struct SoxCase {
    const char* name;     // the file's name
    int32_t type;         // 0 WAV, 1 AIFF/AIFC, 4 SND
    const char* encoding; // sox's output options
    int32_t channels;
    int32_t code;         // the format code the reader must give
    SoxMake make;
};

const SoxCase kSoxCases[] = {
    {"u8-mono.wav", 0, "-e unsigned-integer -b 8", 1, 1, SoxMake::AsWritten},
    {"u8-stereo.wav", 0, "-e unsigned-integer -b 8", 2, 1, SoxMake::AsWritten},
    {"s16-mono.wav", 0, "-e signed-integer -b 16", 1, 2, SoxMake::AsWritten},
    {"s16-stereo.wav", 0, "-e signed-integer -b 16", 2, 2, SoxMake::AsWritten},
    {"s24-mono.wav", 0, "-e signed-integer -b 24", 1, 3, SoxMake::AsWritten},     // extensible
    {"s24-stereo.wav", 0, "-e signed-integer -b 24", 2, 3, SoxMake::AsWritten},   // extensible
    {"s32-mono.wav", 0, "-e signed-integer -b 32", 1, 4, SoxMake::AsWritten},     // extensible
    {"s32-stereo.wav", 0, "-e signed-integer -b 32", 2, 4, SoxMake::AsWritten},   // extensible
    {"f32-mono.wav", 0, "-e floating-point -b 32", 1, 0, SoxMake::AsWritten},
    {"f32-stereo.wav", 0, "-e floating-point -b 32", 2, 0, SoxMake::AsWritten},
    {"s8-mono.aiff", 1, "-e signed-integer -b 8", 1, 21, SoxMake::AsWritten},
    {"s8-stereo.aiff", 1, "-e signed-integer -b 8", 2, 21, SoxMake::AsWritten},
    {"s16-mono.aiff", 1, "-e signed-integer -b 16", 1, 2, SoxMake::AsWritten},
    {"s16-stereo.aiff", 1, "-e signed-integer -b 16", 2, 2, SoxMake::AsWritten},
    {"s24-stereo.aiff", 1, "-e signed-integer -b 24", 2, 3, SoxMake::AsWritten},
    {"s32-stereo.aiff", 1, "-e signed-integer -b 32", 2, 4, SoxMake::AsWritten},
    {"s16-stereo.aifc", 1, "-e signed-integer -b 16", 2, 2, SoxMake::AsWritten},
    {"s24-mono.aifc", 1, "-e signed-integer -b 24", 1, 3, SoxMake::AsWritten},
    {"s32-stereo.aifc", 1, "-e signed-integer -b 32", 2, 4, SoxMake::AsWritten},
    {"f32-stereo.aifc", 1, "-e floating-point -b 32", 2, 0, SoxMake::AsWritten},
    {"twos-stereo.aifc", 1, "-e signed-integer -b 16", 2, 2, SoxMake::AifcTwos},
    {"sowt-stereo.aifc", 1, "-e signed-integer -b 16", 2, 2, SoxMake::AifcSowt},
    {"mono.snd", 4, "-e signed-integer -b 16", 1, 2, SoxMake::Snd},
    {"stereo.snd", 4, "-e signed-integer -b 16", 2, 2, SoxMake::Snd},
};

class SoxSampleFiles : public EngineTest {
protected:
    testing_support::TempFolder folder;

    // Runs sox with the arguments; its complaints are kept for the failure message.
    ::testing::AssertionResult Sox(const std::string& arguments)
    {
        const std::string command = "sox " + arguments + " 2>" + folder.file("sox.log");
        if (std::system(command.c_str()) == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << command << ": " << folder.read("sox.log");
    }

    // Writes the case's file: noise in one channel, a tone in the other, so
    // that swapped channels show. The rate differs from the SND's fixed one
    // only where the format can say so.
    ::testing::AssertionResult Make(const SoxCase& c)
    {
        const std::string synth = c.channels == 1 ? " synth " + std::to_string(kSoxFrames) + "s whitenoise gain -1"
                                                  : " synth " + std::to_string(kSoxFrames) +
                                                        "s whitenoise sine 440 gain -1";
        const std::string head = "-r " + std::to_string(Rate(c)) + " -c " + std::to_string(c.channels) + " -n " +
                                 c.encoding + " ";
        switch (c.make) {
        case SoxMake::AsWritten: return Sox(head + folder.file(c.name) + synth);
        case SoxMake::AifcTwos:
        case SoxMake::AifcSowt: {
            auto made = Sox(head + folder.file("none.aifc") + synth);
            if (!made) return made;
            std::string bytes = folder.read("none.aifc");
            const size_t type = bytes.find("NONE");
            const size_t ssnd = bytes.find("SSND");
            if (type == std::string::npos || ssnd == std::string::npos)
                return ::testing::AssertionFailure() << "sox wrote no AIFC NONE file";
            std::memcpy(&bytes[type], c.make == SoxMake::AifcTwos ? "twos" : "sowt", 4);
            if (c.make == SoxMake::AifcSowt) {
                const size_t first = ssnd + 16 + OV::GP::loadBE32(reinterpret_cast<const uint8_t*>(&bytes[ssnd + 8]));
                for (size_t i = first; i + 1 < first + size_t(kSoxFrames * c.channels * 2); i += 2)
                    std::swap(bytes[i], bytes[i + 1]);
            }
            folder.write(c.name, bytes);
            return ::testing::AssertionSuccess();
        }
        case SoxMake::Snd: {
            auto made = Sox(head + "-L -t raw " + folder.file("words.raw") + synth);
            if (!made) return made;
            // Variant 0, channels - 1 at 21, first frame 0, last frame at 30.
            std::string header(42, '\0');
            header[21] = char(c.channels - 1);
            for (int i = 0; i < 4; ++i) header[30 + size_t(i)] = char(uint32_t(kSoxFrames) >> (8 * i));
            folder.write(c.name, header + folder.read("words.raw"));
            return ::testing::AssertionSuccess();
        }
        }
        return ::testing::AssertionFailure();
    }

    static int32_t Rate(const SoxCase& c) { return c.make == SoxMake::Snd ? 44100 : kSoxRate; }

    // sox's own decoding, interleaved: floats exactly as stored for float
    // files, else the 32-bit words sox widens every integer sample to, scaled
    // as the readers scale them.
    std::vector<float> SoxDecode(const SoxCase& c)
    {
        const std::string input = c.make == SoxMake::Snd ? "-t raw -e signed-integer -b 16 -L -r 44100 -c " +
                                                               std::to_string(c.channels) + " " +
                                                               folder.file("words.raw")
                                                         : folder.file(c.name);
        const bool isFloat = c.code == 0;
        EXPECT_TRUE(Sox(input + " -t raw -L " + (isFloat ? "-e floating-point" : "-e signed-integer") + " -b 32 " +
                        folder.file("decoded.raw")));
        const std::string bytes = folder.read("decoded.raw");
        std::vector<float> values(bytes.size() / 4);
        for (size_t i = 0; i < values.size(); ++i) {
            const uint32_t word = OV::GP::loadLE32(reinterpret_cast<const uint8_t*>(bytes.data()) + 4 * i);
            if (isFloat)
                std::memcpy(&values[i], &word, 4);
            else
                values[i] = std::ldexp(static_cast<float>(int32_t(word)), -31);
        }
        return values;
    }
};

TEST_F(SoxSampleFiles, EveryAcceptedFormatDecodesAsSoxDecodesIt)
{
    for (const SoxCase& c : kSoxCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Make(c));
        const std::vector<float> expected = SoxDecode(c);
        ASSERT_EQ(expected.size(), size_t(kSoxFrames * c.channels));

        const BPath path = BPath::FromFileSystemPath(folder.path() / c.name);
        BFile file;
        ASSERT_EQ(file.Open(path, false, false, BFileBase::kAnyType, nullptr, nullptr), 0);
        BSample sample(path, c.type);
        ASSERT_EQ(ReadSampleFileInfo(sample.info, file, c.type, nullptr), kSampleLoaded);
        EXPECT_EQ(sample.info.formatCode, c.code);
        EXPECT_EQ(sample.info.sampleRate, Rate(c));
        ASSERT_EQ(sample.info.channelCount, c.channels);
        ASSERT_EQ(sample.info.frameCount, kSoxFrames);

        // The savers' decoder.
        std::vector<float> decoded(expected.size(), 9.0f);
        int64_t frames = 0;
        ASSERT_EQ(ReadSampleFramesAsFloat(sample.info, file, decoded.data(), kSoxFrames, &frames), kSampleLoaded);
        ASSERT_EQ(frames, kSoxFrames);
        for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(decoded[i], expected[i]) << "sample " << i;

        // The engine's decoder, over the frames as the sample pool keeps them.
        sample.flags = BSample::kFlagInfoPresent;
        ASSERT_EQ(file.Seek(sample.info.dataOffset, kFileSeekBegin), 0);
        ASSERT_EQ(ReadSamplePlainData(sample, file), kSampleLoaded);
        sample.flags |= BSample::kFlagDataResident;
        std::vector<std::vector<float>> channels(size_t(c.channels), std::vector<float>(size_t(kSoxFrames), 9.0f));
        std::vector<float*> out;
        for (auto& channel : channels) out.push_back(channel.data());
        ASSERT_TRUE(sample.ReadFrames(0, kSoxFrames, 0, c.channels, out.data()));
        for (int64_t f = 0; f < kSoxFrames; ++f)
            for (int32_t ch = 0; ch < c.channels; ++ch)
                ASSERT_EQ(channels[size_t(ch)][size_t(f)], expected[size_t(f * c.channels + ch)])
                    << "frame " << f << " channel " << ch;
    }
}

} // namespace
