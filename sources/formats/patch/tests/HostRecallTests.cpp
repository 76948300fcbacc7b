// A host's project state written as a sound container and recalled into a
// fresh rack, the older state forms, and the default multi: real instruments
// saved by the patch saver over real WAV samples.

#include "engine/core/BEngineDialogs.h"
#include "engine/core/BInstrument.h"
#include "engine/core/tests/RecordingProgressFrontend.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "formats/files/BFileMem.h"
#include "formats/files/BinPatchData.h"
#include "formats/files/BinPatchHeader.h"
#include "formats/files/UserFolders.h"
#include "formats/patch/HostRecall.h"
#include "formats/patch/HostStateIO.h"
#include "formats/patch/LoadPatch.h"
#include "formats/patch/LoadSource.h"
#include "formats/serialization/BOVSRepository.h"
#include "formats/serialization/PatchStreamContext.h"
#include "formats/serialization/SerializeChunks.h"
#include "gp/MemoryStream.h"
#include "testing/FileAccessCounter.h"

#include "formats/patch/tests/PatchFileTestSupport.h"
#include "formats/patch/tests/WindowedDialogs.h"
#include "formats/patch/tests/Ts2PatchTestSupport.h"
#include "usagedata/UsageTimeTracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace host_recall_test {

using Bytes = std::vector<uint8_t>;

// Exactly these bytes to read, as a host hands them back.
struct ReadStream {
    // The bytes are copied into held before the stream is opened over that copy, so a caller may
    // pass a temporary, as the tests do with Bytes built from a string.
    explicit ReadStream(const Bytes& bytes) : held(bytes)
    {
        stream.openConstBuffer(held.data(), held.size());
        stream.setByteOrder(OV::GP::Stream::kNativeOrder);
    }
    // Declared ahead of stream, so it is built first and destroyed last: the buffer the stream
    // reads from outlives the stream.
    Bytes held;
    OV::GP::MemoryStream stream;
};

// Reads a little-endian 32-bit value: the bytes 00 00 06 06 give 0x06060000. There is no bounds
// check, so at + 3 must lie inside the buffer.
uint32_t U32At(const uint8_t* bytes, size_t at)
{
    // Each byte is widened to uint32_t before its shift. A uint8_t would otherwise promote to int,
    // and 0x80 shifted by 24 does not fit a positive int.
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

// Writes two instrument files for each test. Most tests load them as a multi with
// LoadTwoContainerMulti, turn that into host bytes with Written and read the bytes back through a
// ReadStream, then check the instrument count and the texts collected in messages_.
class HostRecallTest : public PatchFileTest {
protected:
    void SetUp() override
    {
        PatchFileTest::SetUp();
        InstallHostStateIO();
        // A recall answers false on an engine without dialogs, so each further BInstrument a test
        // recalls into needs this call as well.
        engine_->SetEngineDialogs(&dialogs_);
        // The tests render straight after a load and have no step that waits for samples, so
        // loading must not run in the background.
        BAppSettings::Get().loadSamplesInBackground = false;
        // Half a second, longer than the 4410 frames RenderNote plays. The two sines add up to at
        // most 12000, inside the 16-bit range.
        folder_.write("tone.wav", Pcm16WavBytes(22050, 1, 44100, [](int i, int) {
                          return 9000.0 * std::sin(i * 0.031) + 3000.0 * std::sin(i * 0.2);
                      }));
        std::filesystem::create_directories(folder_.path() / "sub");
        // The two channels carry different frequencies, so swapped or merged channels would change
        // the rendered audio.
        folder_.write("sub/low.wav", Pcm16WavBytes(22050, 2, 44100, [](int i, int c) {
                          return 7000.0 * std::sin(i * (c == 0 ? 0.011 : 0.017));
                      }));
        // One file of each path kind, so that a multi made of both has to find its samples through
        // an absolute and a relative path. The samples must be on disk by now.
        WriteInstrument("absolute.qzi", "tone.wav", true);
        WriteInstrument("relative.qzi", "sub/low.wav", false);
    }
    void TearDown() override
    {
        // The settings object is shared by the whole process, so the value is put back or later
        // tests would run with this fixture's choice.
        BAppSettings::Get().loadSamplesInBackground = savedBackground_;
        PatchFileTest::TearDown();
    }

    // An instrument file of one zone; its sample path stored absolute or
    // relative to the file.
    void WriteInstrument(const std::string& file, const std::string& sample, bool absolutePaths)
    {
        // A separate instrument is built and saved, which leaves engine_ untouched while the files
        // are made.
        BInstrument scratch(nullptr);
        BProgram* program = AddOneZoneInstrument(scratch, 0, sample);
        // gtest's fatal assertions return from the current function only and need it to return
        // void, which is why this helper has no result.
        ASSERT_NE(program, nullptr);
        program->name = file;
        engine_test::MakeUnityPath(scratch, *program);
        scratch.FinishLoad(-1, false, -1, false);
        PatchSaverSettings s;
        s.engine = &scratch;
        s.containerIndex = 0;
        s.programIndex = 0;
        s.target = PathOf(file);
        s.absoluteSamplePaths = absolutePaths;
        ASSERT_EQ(SavePatch(s), PatchSaver::kSaved);
    }

    // Container 0 holds two instruments and container 7 one, at volumes of
    // their own.
    void LoadTwoContainerMulti(BInstrument& rack)
    {
        // Two channels, to match the left and right buffers that RenderNote hands to ProcessBlock.
        rack.GetRack()->GetOutputConfiguration().partitions[0].numChannels = 2;
        // A program index is the container times 128 plus the place within it: 1 is the second
        // instrument of container 0, and 7 * 128 = 896 the first of container 7.
        const struct {
            int32_t programIndex;
            const char* file;
            float volume;
        } kLoads[] = {{0, "absolute.qzi", 0.35f}, {1, "relative.qzi", 0.8f}, {7 * 128, "relative.qzi", 0.6f}};
        for (const auto& load : kLoads) {
            ASSERT_EQ(LoadPatch(&rack, load.programIndex, -1, PathOf(load.file), true, false, false, false, false,
                                nullptr),
                      kLoadOk)
                << load.file;
            // Set after the load, which creates the program. The same file is loaded at indices 1
            // and 896, so only the volumes 0.8 and 0.6 tell the two apart after a recall.
            rack.GetProgram(load.programIndex)->volume = load.volume;
        }
    }

    // Gives the container as a host would keep it. A failed write is recorded but not fatal, since
    // a function with a result cannot use ASSERT; the caller then gets whatever was written so
    // far.
    Bytes Written(BInstrument& rack)
    {
        OV::GP::MemoryStream stream;
        stream.open(OV::GP::kModeUpdate, 1024, 1.5f);
        stream.setByteOrder(OV::GP::Stream::kNativeOrder);
        EXPECT_TRUE(rack.WriteSoundContainer(stream));
        const uint8_t* data = stream.memory().data();
        // The write position is the length of the state. The stream's buffer starts at 1024 bytes
        // and grows in steps, so its own size may be larger than what was written.
        return Bytes(data, data + stream.memory().tell());
    }

    // A note on every slot, in host buffers of `frames`, for 4410 frames.
    static std::vector<float> RenderNote(BInstrument& rack, int32_t frames)
    {
        // Rate and voice capacity are set before Prepare, and PrepareRender follows it; the note
        // is queued only once the rack is ready to render.
        rack.SetSampleRate(44100.0f);
        rack.SetVoiceCapacity(64);
        EXPECT_EQ(rack.Prepare(), 0);
        EXPECT_EQ(rack.PrepareRender(), 0);
        // Every slot is put on channel 0, the channel of the note queued below, so the one note
        // reaches containers 0 and 7 alike.
        for (uint16_t& channel : rack.GetRack()->slotNumbers)
            channel = 0;
        std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames)), all;
        rack.QueueMidiEvent(0x90, 64, 100, 0, 0);
        // Whole buffers only, so the length can pass 4410: at 441 frames it is 10 buffers and
        // exactly 4410, at 17 it is 260 buffers and 4420.
        for (int32_t done = 0; done < 4410; done += frames) {
            // The remaining 126 output pointers are null.
            float* outputs[128] = {left.data(), right.data()};
            rack.ProcessBlock(outputs, frames);
            // Left and right alternate buffer by buffer, so two results can be compared only when
            // both were rendered with the same buffer length.
            all.insert(all.end(), left.begin(), left.end());
            all.insert(all.end(), right.begin(), right.end());
        }
        return all;
    }

    // Largest absolute sample value, 0 for an empty vector.
    static double PeakOf(const std::vector<float>& samples)
    {
        double peak = 0.0;
        for (float s : samples)
            peak = std::max(peak, double(std::fabs(s)));
        return peak;
    }

    // Adds up the programs of every slot, so it also catches instruments that landed in a
    // container where none was expected.
    static int32_t ProgramCount(BEngine& rack)
    {
        int32_t count = 0;
        for (int32_t s = 0; s < BBank::kSlotCount; ++s)
            count += rack.GetRack()->GetSlot(s)->GetProgramCount();
        return count;
    }

    BEngineDialogs dialogs_;
    // Read when the fixture is constructed, before SetUp switches the setting off.
    bool savedBackground_ = BAppSettings::Get().loadSamplesInBackground;
};

TEST_F(HostRecallTest, ARecalledMultiRendersBitIdenticalAtOddBufferLengths)
{
    LoadTwoContainerMulti(*engine_);
    const Bytes state = Written(*engine_);

    // 441 divides the rendered 4410 frames evenly, 17 does not. Both racks are made anew for each
    // length, so no voice or position carries over from the previous render.
    for (int32_t frames : {441, 17}) {
        SCOPED_TRACE(frames);
        BInstrument original(nullptr);
        original.SetEngineDialogs(&dialogs_);
        // The reference is loaded from the instrument files, not from the state, so an error in
        // writing the state cannot hide in both renders.
        LoadTwoContainerMulti(original);
        BInstrument recalled(nullptr);
        recalled.SetEngineDialogs(&dialogs_);
        ReadStream host(state);
        ASSERT_TRUE(recalled.RecallProjectRepository(host.stream, true));
        EXPECT_TRUE(messages_.empty());
        ASSERT_EQ(ProgramCount(recalled), 3);
        EXPECT_FLOAT_EQ(recalled.GetProgram(1)->volume, 0.8f);
        EXPECT_FLOAT_EQ(recalled.GetProgram(7 * 128)->volume, 0.6f);

        const std::vector<float> expected = RenderNote(original, frames);
        // Two silent renders would also be equal. A peak above -40 dB, that is 0.01 of full scale,
        // shows that the note was heard.
        EXPECT_GT(20.0 * std::log10(PeakOf(expected)), -40.0);
        // Compared without a tolerance: every float of both channels has to match.
        EXPECT_EQ(RenderNote(recalled, frames), expected);
    }
}

// The host saves its state on its own thread while the multi's scripts are
// refreshed on another: the state takes the script's values from a whole
// script, and a recall brings the script back.
TEST_F(HostRecallTest, AStateWrittenBesideAMultiScriptRefreshReadsTheScriptWhole)
{
    LoadTwoContainerMulti(*engine_);
    const std::string text = "on init\n"
                             "declare ui_knob $depth(0, 100, 1)\n"
                             "make_persistent($depth)\n"
                             "$depth := 42\n"
                             "end on\n";
    // The index -1 stands where a program index would and addresses the multi itself; the source
    // is read back below from the rack's own script slot 0.
    ASSERT_TRUE(engine_->ScriptSlotEdits().SetScriptSource(-1, 0, text.c_str(), true));
    constexpr int32_t kRounds = 10;
    Bytes state;
    // Only this thread touches state until the join, so the variable needs no lock. Each round
    // replaces the previous bytes, and the last state written is the one recalled.
    std::thread host([&] {
        for (int32_t i = 0; i < kRounds; ++i)
            state = Written(*engine_);
    });
    for (int32_t i = 0; i < kRounds; ++i)
        engine_->RefreshMultiScripts(1u);
    // The join must come before state is read; it makes the thread's last write visible here.
    host.join();

    BInstrument recalled(nullptr);
    recalled.SetEngineDialogs(&dialogs_);
    ReadStream from(state);
    ASSERT_TRUE(recalled.RecallProjectRepository(from.stream, true));
    EXPECT_EQ(ProgramCount(recalled), 3);
    EXPECT_EQ(std::string(recalled.GetRack()->GetScriptSlots().GetStored(0)->text.c_str()), text);
}

// Declared ahead because the next test uses it before its definition further down.
std::string Ts2MultiBytes();

// The host's own entry: with the front end's dialogs a state is recalled in a
// project's words, in whichever form the host kept it.
TEST_F(HostRecallTest, TheHostsStateLoadRecallsEveryFormAndTellsAFailure)
{
    LoadTwoContainerMulti(*engine_);
    const Bytes state = Written(*engine_);
    {
        BInstrument rack(nullptr);
        rack.SetEngineDialogs(&dialogs_);
        ReadStream host(state);
        EXPECT_TRUE(rack.loadState(host.stream));
        EXPECT_EQ(ProgramCount(rack), 3);
        EXPECT_TRUE(messages_.empty());
    }
    {
        BInstrument rack(nullptr);
        rack.SetEngineDialogs(&dialogs_);
        // The second form: no sound container but the bytes of an older multi file, given to the
        // same entry.
        const std::string text = Ts2MultiBytes();
        ReadStream host(Bytes(text.begin(), text.end()));
        EXPECT_TRUE(rack.loadState(host.stream));
        EXPECT_TRUE(messages_.empty());
    }
    {
        BInstrument rack(nullptr);
        rack.SetEngineDialogs(&dialogs_);
        // The rack is filled first, so that a count of 0 below shows the failed load cleared it
        // and not that it was empty all along.
        LoadTwoContainerMulti(rack);
        Bytes damaged(state.begin(), state.begin() + state.size() / 2);
        ReadStream host(damaged);
        EXPECT_FALSE(rack.loadState(host.stream));
        EXPECT_EQ(messages_, (std::vector<std::string>{kRecallFailedMessage}));
        EXPECT_EQ(ProgramCount(rack), 0);
    }
}

TEST_F(HostRecallTest, TheContainerHeaderCountsEveryInstrumentAndNamesTheVersionThatReadsIt)
{
    LoadTwoContainerMulti(*engine_);
    // The tracker is one object for the whole process and may already hold counts from other
    // tests, so the test compares differences and not totals.
    const uint64_t exportsBefore = UsageTimeTracker::instance().getExportCount();
    const uint64_t multiSavesBefore = UsageTimeTracker::instance().getSaveCount(0);
    const Bytes state = Written(*engine_);
    // An export is counted as such, not as a save of the multi.
    EXPECT_EQ(UsageTimeTracker::instance().getExportCount(), exportsBefore + 1);
    EXPECT_EQ(UsageTimeTracker::instance().getSaveCount(0), multiSavesBefore);
    BOVSRepository repository;
    ReadStream host(state);
    ASSERT_TRUE(repository.Read(host.stream));
    ASSERT_NE(repository.GetHeaderItem(), nullptr);
    const uint8_t* header = repository.GetHeaderItem()->header.data();
    EXPECT_EQ(header[14] | header[15] << 8, 0); // a multi
    // A little-endian 16-bit count: two instruments in container 0 and one in container 7 make 3.
    EXPECT_EQ(header[36] | header[37] << 8, 3);
    EXPECT_EQ(U32At(header, 46), 0x06060000u);
}

TEST_F(HostRecallTest, AStreamThatRefusesTheBytesAnswersFalseWithoutThrowing)
{
    LoadTwoContainerMulti(*engine_);
    // The target is a constant buffer, once without any room and once with 64 bytes. Both have to
    // end in a plain false, because an exception would pass into the host.
    uint8_t room[64] = {};
    for (size_t size : {size_t(0), size_t(64)}) {
        OV::GP::MemoryStream full;
        full.openConstBuffer(room, size);
        // Starts as true, so the check below fails unless the call really answers false.
        bool written = true;
        EXPECT_NO_THROW(written = engine_->WriteSoundContainer(full));
        EXPECT_FALSE(written) << size;
    }
}

TEST_F(HostRecallTest, AStateOfANewerProgramErasesTheMultiAndShowsTheReason)
{
    LoadTwoContainerMulti(*engine_);
    const Bytes state = Written(*engine_);
    BOVSRepository repository;
    ReadStream host(state);
    ASSERT_TRUE(repository.Read(host.stream));
    uint8_t* header = repository.GetHeaderItem()->header.data();
    const uint32_t future = 0x7F000000;
    // Stored little-endian as 00 00 00 7F, in the same four bytes that U32At reads at offset 46 in
    // the header test.
    for (int i = 0; i < 4; ++i)
        header[46 + i] = uint8_t(future >> (8 * i));
    // The digest is worked out again after the edit. With the old one the header would no longer
    // match it, and the version would not be the only thing out of order.
    ASSERT_TRUE(PatchHeaderWriteDigest(header));
    OV::GP::MemoryStream newer;
    newer.open(OV::GP::kModeUpdate, 1024, 1.5f);
    ASSERT_TRUE(repository.Write(newer));
    // Writing leaves the position at the end of the data; the recall reads from the current
    // position and would find nothing there.
    newer.storage()->seek(0, OV::GP::kSeekBegin);

    EXPECT_FALSE(engine_->RecallProjectRepository(newer, true));
    // The text shown is the exception's own, which sets this case apart from the general
    // kRecallFailedMessage of a damaged state.
    EXPECT_EQ(messages_, (std::vector<std::string>{SER::BFutureVersion().what()}));
    EXPECT_EQ(ProgramCount(*engine_), 0);
    EXPECT_EQ(engine_->GetRack()->GetName(), "Empty Multi");
}

TEST_F(HostRecallTest, ADamagedStateIsToldAndLeavesAnEmptyMulti)
{
    LoadTwoContainerMulti(*engine_);
    const Bytes state = Written(*engine_);
    // Two kinds of damage: the state cut to a prefix, from nothing at all to one byte short, and
    // full-length states with one byte changed.
    std::vector<std::pair<std::string, Bytes>> cases;
    for (size_t length : {size_t(0), size_t(3), size_t(16), size_t(100), state.size() / 2, state.size() - 1})
        cases.emplace_back("cut at " + std::to_string(length), Bytes(state.begin(), state.begin() + long(length)));
    for (size_t at : {size_t(0), size_t(4), size_t(12), size_t(40), state.size() / 3, state.size() - 2}) {
        Bytes flipped = state;
        // Inverting all eight bits always changes the byte, whatever it held: 0x00 becomes 0xFF.
        flipped[at] ^= 0xFF;
        cases.emplace_back("byte " + std::to_string(at) + " flipped", flipped);
    }
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        // A failed recall empties the multi, so it is loaded again for each case; otherwise a
        // count of 0 would prove nothing from the second case on.
        LoadTwoContainerMulti(*engine_);
        messages_.clear();
        ReadStream host(bytes);
        if (engine_->RecallProjectRepository(host.stream, true)) {
            // A flip in a name or an identifier still reads.
            EXPECT_TRUE(messages_.empty());
            continue;
        }
        // Exactly one message, so a failure noticed at several levels is still told only once. Its
        // wording is left open, since it may depend on where the damage lies.
        ASSERT_EQ(messages_.size(), 1u);
        EXPECT_FALSE(messages_[0].empty());
        EXPECT_EQ(ProgramCount(*engine_), 0);
    }
    // Whatever else, a cut state never loads.
    ReadStream half(Bytes(state.begin(), state.begin() + long(state.size() / 2)));
    // The loop leaves the last case's message behind, and the comparison below is with the whole
    // list.
    messages_.clear();
    EXPECT_FALSE(engine_->RecallProjectRepository(half.stream, true));
    EXPECT_EQ(messages_, (std::vector<std::string>{kRecallFailedMessage}));
}

TEST_F(HostRecallTest, WithoutDialogsNothingIsRecalled)
{
    LoadTwoContainerMulti(*engine_);
    const Bytes state = Written(*engine_);
    // The only rack here that is never given dialogs. The state itself is intact, so the refusal
    // comes from their absence alone.
    BInstrument early(nullptr);
    ReadStream host(state);
    EXPECT_FALSE(early.RecallProjectRepository(host.stream, true));
    EXPECT_EQ(ProgramCount(early), 0);
}

// A version-2 multi of instruments in slots 2 and 4.
std::string Ts2MultiBytes()
{
    const std::string decl = "<?xml version=\"1.0\"?>\n";
    // One program with one empty group and no zones, so the multi needs no sample files. The same
    // text goes into both containers.
    const std::string program =
        "<Ts2_Program index=\"0\" name=\"Piano\" version=\"1.0\">\n<Parameters/>\n<Scripts/>\n<Polyphony/>\n"
        "<ProgramInsertFX/>\n<ProgramSendFX></ProgramSendFX>\n<Groups>\n"
        "<Ts2_Group index=\"0\" name=\"g\" version=\"1.0\">\n<Parameters/>\n<PlayPosOffset version=\"1.0\"/>\n"
        "<LoopOffset version=\"1.0\"></LoopOffset>\n<GroupStart/>\n<PlaybackMode version=\"2.0\"></PlaybackMode>\n"
        "<GroupInsertFX/>\n<IntModulators/>\n<ExtModulators/>\n</Ts2_Group>\n</Groups>\n<Zones>\n</Zones>\n"
        "</Ts2_Program>\n";
    std::string text = decl + "<Ts2_Bank name=\"Stage\" version=\"1.0\">\n<Parameters/>\n<Outputs/>\n<Slots>\n";
    // Containers 2 and 4 hold one program each, which the tests find at the indices 2 * 128 = 256
    // and 4 * 128 = 512.
    for (int32_t slot : {2, 4})
        text += "<Ts2_Container index=\"" + std::to_string(slot) +
                "\" name=\"s\" type=\"single_program\" version=\"1.0\">\n<Parameters/>\n<Polyphony/>\n<Programs>\n" +
                program + "</Programs>\n</Ts2_Container>\n";
    text += "</Slots>\n</Ts2_Bank>\n";
    Ts2FileOptions options;
    options.kind = 0;
    options.magic = 0xAB85EF01;
    return Ts2PatchFileBytes(text, options);
}

TEST_F(HostRecallTest, OlderStateFormsLoadFromMemory)
{
    const std::string text = Ts2MultiBytes();
    EXPECT_TRUE(engine_->LoadMultiFromMemory(text.data(), text.size()));
    // gtest evaluates the streamed part only when the check fails, so front() is never called on
    // an empty list.
    EXPECT_TRUE(messages_.empty()) << messages_.front();
    EXPECT_NE(engine_->GetProgram(2 * 128), nullptr);
    EXPECT_NE(engine_->GetProgram(4 * 128), nullptr);
    EXPECT_EQ(ProgramCount(*engine_), 2);

    // A current-format binary multi with its patch header.
    BInstrument source(nullptr);
    LoadTwoContainerMulti(source);
    OV::GP::MemoryStream body;
    body.open(OV::GP::kModeUpdate, 1024, 1.5f);
    body.setByteOrder(OV::GP::Stream::kNativeOrder);
    // The same context serves the chunk and the file references after it, and it leaves the sample
    // paths as they are.
    auto context = PatchStreamContext::ForWriting(&source, BPath(), 0, 0, PatchStreamContext::kPathUnchanged);
    SER::WriteChunk(body, *source.GetRack(), context.get());
    context->WriteFileReferences(body);
    BinPatchHeader header;
    header.InitMulti();
    BFileMem file;
    ASSERT_EQ(file.OpenMemory(nullptr, 0, true), 0);
    // The chunk's length is again the write position of body, not the size of its buffer.
    ASSERT_TRUE(SER::WritePlainPatch(file, header, body.memory().data(), size_t(body.memory().tell())));
    // Makes sure of the form before loading: the bytes have to be recognised as header version 3,
    // or the checks below would exercise another reader.
    ASSERT_EQ(GetPatchHeaderVersionOfBuffer(file.GetData(), file.GetDataSize()), 3);
    EXPECT_TRUE(engine_->LoadMultiFromMemory(file.GetData(), file.GetDataSize()));
    EXPECT_TRUE(messages_.empty());
    // The load replaces the two older instruments still in the engine: 3 in all, not 5.
    EXPECT_EQ(ProgramCount(*engine_), 3);
    EXPECT_FLOAT_EQ(engine_->GetProgram(7 * 128)->volume, 0.6f);

    // A damaged one is told and leaves the multi as it was.
    std::vector<uint8_t> damaged(file.GetData(), file.GetData() + file.GetDataSize());
    // Changes a byte near the end, so the header at the front stays readable and the damage lies
    // in the data behind it.
    damaged[damaged.size() - 3] ^= 0x55;
    EXPECT_FALSE(engine_->LoadMultiFromMemory(damaged.data(), damaged.size()));
    EXPECT_EQ(messages_, (std::vector<std::string>{kRecallFailedMessage}));
    // Unlike a failed RecallProjectRepository, which empties the rack, this load keeps the
    // instruments already there.
    EXPECT_EQ(ProgramCount(*engine_), 3);
}

using patch_test::WindowedDialogs;

// The host's state load of an older multi runs as the memory load job under
// the "Tessaro" window, whose frontend the reader reports to: the window is
// set up for a multi load.
TEST_F(HostRecallTest, AnOlderStateLoadsUnderTheProgressWindowItsReaderReportsTo)
{
    WindowedDialogs windowed;
    engine_test::RecordingProgressFrontend progress;
    // The recording frontend has to be in place before loadState, since the reader reports to it
    // while loading.
    windowed.SetProgressFrontend(&progress);
    BInstrument rack(nullptr);
    rack.SetEngineDialogs(&windowed);
    const std::string text = Ts2MultiBytes();
    ReadStream host(Bytes(text.begin(), text.end()));
    EXPECT_TRUE(rack.loadState(host.stream));
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(ProgramCount(rack), 2);
    // The whole list is compared, so a second window or another title would fail as well.
    EXPECT_EQ(windowed.titles, (std::vector<std::string>{"Tessaro"}));
    constexpr int32_t kActivityLoadingMulti = 6;
    EXPECT_EQ(progress.activity, kActivityLoadingMulti);
}

TEST_F(HostRecallTest, AStateOfTheOldestFormLeavesTheMultiAndIsTold)
{
    LoadTwoContainerMulti(*engine_);
    std::string oldest = Ts2MultiBytes();
    // Overwrites two bytes near the front of the older multi to make it pass for the oldest form;
    // the check below confirms that it is taken as such.
    oldest[8] = char(0x80);
    oldest[9] = 0;
    ASSERT_TRUE(IsBinaryPatchV1Data(oldest.data(), uint32_t(oldest.size())));
    EXPECT_FALSE(engine_->LoadMultiFromMemory(oldest.data(), oldest.size()));
    EXPECT_EQ(messages_, (std::vector<std::string>{kRecallFailedMessage}));
    EXPECT_EQ(ProgramCount(*engine_), 3);
}

TEST_F(HostRecallTest, AFirstStartWritesTheDefaultMultiAndAnOldestOneIsWrittenAgain)
{
    const BPath folder = GetLocalAppDataDefaultFolder();
    std::filesystem::path file;
    ASSERT_TRUE(folder.ToFileSystemPath(file));
    file /= "tessaro_def.qzm";
    // The file must not exist yet, or the test would see an existing default instead of the one
    // the first start writes.
    ASSERT_FALSE(std::filesystem::exists(file));
    engine_->LoadDefaultMulti();
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(ClassifyLoadSource(BPath::FromFileSystemPath(file)).versionClass, 4);
    EXPECT_EQ(engine_->GetSampleRate(), 44100.0f);

    // The next start reads it back (the multi took the file's name when written).
    BInstrument next(nullptr);
    // A name of its own first, so that finding "tessaro_def" afterwards proves that the file was
    // read.
    next.GetRack()->GetSoundInfo().soundName = "before";
    next.LoadDefaultMulti();
    EXPECT_EQ(next.GetRack()->GetName(), "tessaro_def");

    // An oldest-form default is replaced by the current form.
    std::string oldest = Ts2MultiBytes();
    oldest[8] = char(0x80);
    oldest[9] = 0;
    {
        // The inner scope closes the stream, so all bytes are in the file before it is classified.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(oldest.data(), std::streamsize(oldest.size()));
    }
    // Confirms the starting point: without a class 1 file here, the class 4 found after the load
    // would not show a replacement.
    ASSERT_EQ(ClassifyLoadSource(BPath::FromFileSystemPath(file)).versionClass, 1);
    next.LoadDefaultMulti();
    EXPECT_EQ(ClassifyLoadSource(BPath::FromFileSystemPath(file)).versionClass, 4);
}

// The file is classified once and read from the bytes read then.
TEST_F(HostRecallTest, TheDefaultMultiIsOpenedOnceWhenItIsLoaded)
{
    std::filesystem::path file;
    ASSERT_TRUE(GetLocalAppDataDefaultFolder().ToFileSystemPath(file));
    file /= "tessaro_def.qzm";
    engine_->LoadDefaultMulti();
    ASSERT_TRUE(std::filesystem::exists(file));
    // Time and size are taken after the first start has written the file and before the second
    // rack reads it.
    const auto written = std::filesystem::last_write_time(file);
    const uint64_t size = std::filesystem::file_size(file);
    BInstrument next(nullptr);
    // Opened only now, so the counts cover the load by next and neither the writing of the file
    // nor the queries above.
    testing_support::FileAccessScope access(file);
    next.LoadDefaultMulti();
    EXPECT_EQ(next.GetRack()->GetName(), "tessaro_def");
    EXPECT_EQ(access.opens(), 1u);
    // As many bytes as the file holds: it is read through once, with no separate read for the
    // classification.
    EXPECT_EQ(access.bytesRead(), size);
    EXPECT_EQ(std::filesystem::last_write_time(file), written) << "a current-form default is not written again";
}

// What the program's start does before the first use of its engine.
TEST_F(HostRecallTest, InitDefaultsReadsTheDefaultsOnceAndNamesTheMulti)
{
    std::filesystem::path folder;
    ASSERT_TRUE(GetLocalAppDataDefaultFolder().ToFileSystemPath(folder));
    engine_->InitDefaults("outputs_sta.cfg");
    EXPECT_TRUE(std::filesystem::exists(folder / "tessaro_def.qzm"));
    EXPECT_TRUE(std::filesystem::exists(folder / "outputs_sta.cfg"));
    EXPECT_EQ(engine_->GetMultiName(), "New (default)");
    // The removed file serves as a probe: had the second call run the start-up again, the missing
    // default would have been written anew.
    std::filesystem::remove(folder / "tessaro_def.qzm");
    engine_->InitDefaults("outputs_sta.cfg");
    EXPECT_FALSE(std::filesystem::exists(folder / "tessaro_def.qzm")) << "the second call did something";
}

} // namespace host_recall_test
