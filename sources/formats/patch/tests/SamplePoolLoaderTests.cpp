#include "formats/patch/SamplePoolLoader.h"

#include "TempFolder.h"
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/patch/BSamplePool.h"
#include "engine/patch/BZone.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/BFile.h"
#include "formats/serialization/BSerError.h"
#include "formats/serialization/PatchStreamContext.h"
#include "formats/serialization/SerializeChunks.h"
#include "formats/samples/SampleFileWriter.h"
#include "gp/MemoryStream.h"
#include "gp/MessageBox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

class SamplePoolFiles : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        InstallSamplePoolLoader();
        savedBackground = BAppSettings::Get().loadSamplesInBackground;
        BAppSettings::Get().loadSamplesInBackground = false;
    }
    void TearDown() override
    {
        EXPECT_EQ(BSamplePool::Get().GetItemCount(), 0);
        OV::GP::setMessageBoxHandler({});
        BAppSettings::Get().loadSamplesInBackground = savedBackground;
        BSamplePool::SetFileAccess(nullptr);
        EngineTest::TearDown();
    }

    // A stereo 16-bit WAV of `frames` frames with one loop.
    BPath WriteWav(const char* name, int64_t frames)
    {
        std::vector<float> samples(static_cast<size_t>(frames * 2));
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = float(i % 200) / 400.0f;
        BLoopArray loops;
        loops.SetLoopCount(1);
        loops.GetLoop(0)->mode = BLoop::kModeUntilEnd;
        loops.GetLoop(0)->start = 10;
        loops.GetLoop(0)->length = 100;
        const BPath path = BPath::FromFileSystemPath(folder.path() / name);
        BFile file;
        EXPECT_EQ(file.Open(path, true, true, BFileBase::kAnyType, nullptr, nullptr), 0);
        EXPECT_EQ(WriteWavFile(file, samples.data(), 2, frames, 44100, 2, 64, &loops), 0);
        file.Close();
        return path;
    }

    testing_support::TempFolder folder;
    bool savedBackground = true;
};

TEST_F(SamplePoolFiles, TwoZonesOnOneWavShareItsDataUntilBothAreGone)
{
    const BPath path = WriteWav("violin.wav", 3000);
    {
        BZone first, second;
        ASSERT_EQ(first.LoadSampleFromPool(path, false, nullptr, PatchFileTime::kNoTime), 0);
        ASSERT_EQ(second.LoadSampleFromPool(path, false, nullptr, PatchFileTime::kNoTime), 0);
        ASSERT_TRUE(first.HasSample());
        EXPECT_EQ(first.GetSample(), second.GetSample());
        EXPECT_EQ(BSamplePool::Get().GetItemCount(), 1);

        const BSampleInfo& info = first.GetSample()->info;
        EXPECT_EQ(info.frameCount, 3000);
        EXPECT_EQ(info.channelCount, 2);
        EXPECT_EQ(info.sampleRate, 44100);
        EXPECT_EQ(first.GetSample()->sampleType, BSample::kFileWav);
        EXPECT_EQ(first.GetSample()->audioMemory.GetSize(), 3000u * 4u);
        EXPECT_EQ(BSamplePool::Get().GetMemoryTotal(), 3000u * 4u);
    }
    EXPECT_EQ(BSamplePool::Get().GetItemCount(), 0);
    EXPECT_EQ(BSamplePool::Get().GetMemoryTotal(), 0u);
}

TEST_F(SamplePoolFiles, ZoneReadFromAStreamLoadsItsSampleFromDisk)
{
    const BPath path = WriteWav("flute.wav", 500);
    BZone zone;
    ASSERT_EQ(zone.LoadSampleFromPool(path, false, nullptr, PatchFileTime::kNoTime), 0);
    zone.lowKey = 40;
    zone.highKey = 52;

    auto writer = PatchStreamContext::ForWriting(nullptr, BPath(), 0, 0, PatchStreamContext::kPathUnchanged);
    OV::GP::MemoryStream out;
    ASSERT_TRUE(out.open(OV::GP::kModeUpdate, 1024, 1.5f));
    SER::WriteChunk(out, zone, writer.get());
    writer->WriteFileReferences(out);
    const std::vector<uint8_t> bytes(out.memory().data(), out.memory().data() + out.memory().position());

    auto reader = PatchStreamContext::ForReading(nullptr, BPath(), 0, 0, 0x050500FF);
    OV::GP::MemoryStream in;
    ASSERT_TRUE(in.openConstBuffer(bytes.data(), bytes.size()));
    ASSERT_TRUE(reader->ReadFileReferences(in));
    // Only one zone uses the sample until the copy joins it.
    zone.DetachSample();
    BZone back;
    SER::ReadChunk(in, back, reader.get());
    ASSERT_TRUE(back.HasSample());
    EXPECT_TRUE(back.GetSample()->path == path);
    EXPECT_EQ(back.GetSample()->info.frameCount, 500);
    EXPECT_EQ(back.lowKey, 40);
    EXPECT_EQ(back.highKey, 52);
}

TEST_F(SamplePoolFiles, FilesThatAreNotSamplesAskWhetherToGoOn)
{
    const std::filesystem::path fake = folder.path() / "notes.wav";
    std::ofstream(fake) << "this is not a sample file at all";
    const BPath path = BPath::FromFileSystemPath(fake);

    std::vector<std::string> asked;
    int32_t answer = OV::GP::kButtonYes;
    OV::GP::setMessageBoxHandler([&](std::string_view text, int32_t buttons, int32_t, int32_t, const char*) {
        EXPECT_EQ(buttons, OV::GP::kButtonsYesNo);
        asked.emplace_back(text);
        return answer;
    });

    BZone zone;
    EXPECT_EQ(zone.LoadSampleFromPool(path, false, nullptr, PatchFileTime::kNoTime), 5);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "ERROR: could not load sample (unsupported format)\n\n" + path.ToString() +
                            "\n\nContinue loading?");
    EXPECT_FALSE(zone.HasSample());

    answer = OV::GP::kButtonNo;
    EXPECT_THROW(zone.LoadSampleFromPool(path, false, nullptr, PatchFileTime::kNoTime), SER::BUserAbort);

    // A file that is gone cannot be opened: no question, no sample.
    const BPath gone = BPath::FromFileSystemPath(folder.path() / "gone.wav");
    asked.clear();
    EXPECT_EQ(zone.LoadSampleFromPool(gone, false, nullptr, PatchFileTime::kNoTime), 1);
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(zone.HasSample());
}

} // namespace
