// Version-2 text patches: the input is the patch's text, put behind the
// format's header and compressed as those files are, and loaded through the
// load entry point into a slot beside an instrument that must stay.

#include "FuzzHarness.h"
#include "PatchLoadFixture.h"

#include "formats/patch/LoadPatch.h"
#include "formats/patch/tests/Ts2PatchTestSupport.h"

namespace {

std::string Group(const std::string& index, const std::string& name)
{
    return "<Ts2_Group index=\"" + index + "\" name=\"" + name +
           "\" version=\"1.10\">\n<Parameters><V name=\"volume\" value=\"0.5\"/></Parameters>\n"
           "<PlayPosOffset version=\"1.0\"/>\n<LoopOffset version=\"1.0\"></LoopOffset>\n<GroupStart/>\n"
           "<PlaybackMode version=\"2.0\"><V name=\"mode\" value=\"sampler\"/></PlaybackMode>\n<GroupInsertFX/>\n"
           "<IntModulators/>\n<ExtModulators/>\n</Ts2_Group>\n";
}

std::string Zone(const std::string& group, const std::string& file)
{
    return "<Ts2_Zone index=\"7\" groupIdx=\"" + group +
           "\" version=\"1.1\">\n<Parameters><V name=\"lowKey\" value=\"10\"/></Parameters>\n<Loops/>\n<Sample>"
           "<V name=\"file_ex2\" value=\"" + file + "\"/></Sample>\n<Slices/>\n</Ts2_Zone>\n";
}

std::string Program(const std::string& groups, const std::string& zones)
{
    return "<?xml version=\"1.0\"?>\n"
           "<Ts2_Program index=\"0\" name=\"Piano\" version=\"1.0\">\n<Parameters/>\n<Scripts/>\n<Polyphony/>\n"
           "<ProgramInsertFX/>\n<ProgramSendFX></ProgramSendFX>\n<Groups>\n" + groups + "</Groups>\n<Zones>\n" +
           zones + "</Zones>\n</Ts2_Program>\n";
}

} // namespace

void fuzz::Prepare() { Patches(); }

std::vector<fuzz::Seed> fuzz::Seeds()
{
    return {
        {"program", BytesOf(Program(Group("0", "soft") + Group("1", "loud"), Zone("0", "a.wav") + Zone("1", "b.wav")))},
        {"empty-program", BytesOf(Program("", ""))},
        {"hostile-values",
         BytesOf(Program(Group("0", "g"),
                         "<Ts2_Zone index=\"0\" groupIdx=\"0\" version=\"0.92\">\n<Parameters><V name=\"zoneTune\" "
                         "value=\"nan\"/><V name=\"lowKey\" value=\"-9\"/></Parameters>\n<Loops><Loop index=\"9\" "
                         "version=\"1.0\"><V name=\"loopStart\" value=\"-5\"/></Loop></Loops>\n<Sample><V "
                         "name=\"file_ex2\" value=\"a.wav\"/><V name=\"lastFileModified\" value=\"0\"/><V "
                         "name=\"sampleDataType\" value=\"2\"/><V name=\"sampleRate\" value=\"1\"/><V "
                         "name=\"numChannels\" value=\"1\"/><V name=\"fileOffsetAudio\" value=\"4000000000\"/>"
                         "</Sample>\n<Slices/>\n</Ts2_Zone>\n"))},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string file = Ts2PatchFileBytes(std::string(reinterpret_cast<const char*>(data), size));
    fuzz::Patches().FreshEngine();
    int32_t result = kLoadFailed;
    {
        fuzz::AllocationBound bound(size, 256, 16 << 20);
        result = fuzz::Patches().Load("input.qzi", reinterpret_cast<const uint8_t*>(file.data()), file.size(), 1);
    }
    fuzz::Require(fuzz::Patches().KeepsKnownInstrument(), "a load into another slot leaves the instrument the rack held");
    (void)result;
    return 0;
}
