// Version-2 text patches: the input is the patch's text, put behind the
// format's header and compressed as those files are, and loaded through the
// load entry point into a slot beside an instrument that must stay.

#include "FuzzHarness.h"
#include "PatchLoadFixture.h"

#include "formats/patch/LoadPatch.h"
#include "formats/patch/tests/Ts2PatchTestSupport.h"

namespace {

// Index and name are pasted into the attributes as they are, so a caller passes text that needs no
// XML escaping, such as 0 and soft. The sections keep a fixed order, and those without content are
// still present as empty elements.
std::string Group(const std::string& index, const std::string& name)
{
    return "<Ts2_Group index=\"" + index + "\" name=\"" + name +
           "\" version=\"1.10\">\n<Parameters><V name=\"volume\" value=\"0.5\"/></Parameters>\n"
           "<PlayPosOffset version=\"1.0\"/>\n<LoopOffset version=\"1.0\"></LoopOffset>\n<GroupStart/>\n"
           "<PlaybackMode version=\"2.0\"><V name=\"mode\" value=\"sampler\"/></PlaybackMode>\n<GroupInsertFX/>\n"
           "<IntModulators/>\n<ExtModulators/>\n</Ts2_Group>\n";
}

// A group with an insert effect, an LFO with a table and a controller source.
std::string ModulatedGroup()
{
    // Ordinary values stand beside odd ones here: outLevel is inf, table entry t900 is nan, the
    // second effect jumps from index 0 to 9, and version texts such as 0.6f and 0.ff are not plain
    // decimals. The sections come in the same order as in Group.
    return "<Ts2_Group index=\"0\" name=\"fx\" version=\"1.10\">\n<Parameters><V name=\"volume\" value=\"0.5\"/>"
           "</Parameters>\n<PlayPosOffset version=\"1.0\"/>\n<LoopOffset version=\"1.0\"></LoopOffset>\n<GroupStart/>\n"
           "<PlaybackMode version=\"2.0\"><V name=\"mode\" value=\"sampler\"/></PlaybackMode>\n<GroupInsertFX>"
           "<Ts2_Effect index=\"0\" version=\"0.50\"><V name=\"outLevel\" value=\"inf\"/><Compressor version=\"0.6f\">"
           "<V name=\"threshold\" value=\"-24\"/></Compressor></Ts2_Effect>"
           "<Ts2_Effect index=\"9\" version=\"0.50\"><V name=\"bypass\" value=\"yes\"/><SurroundPanner version=\"0.60\">"
           "<V name=\"numSpk\" value=\"99\"/><V name=\"lfeVolume\" value=\"0\"/></SurroundPanner></Ts2_Effect>"
           "</GroupInsertFX>\n<IntModulators><Ts2_IntMod index=\"0\" version=\"0.7f\"><Targets><Target index=\"0\">"
           "<V name=\"target\" value=\"volume\"/><V name=\"intensity\" value=\"-0.5\"/><ModTable version=\"1.0\">"
           "<V name=\"t0\" value=\"-1\"/><V name=\"t900\" value=\"nan\"/></ModTable></Target></Targets>"
           "<V name=\"frequency\" value=\"3\"/><LFO type=\"sine\" version=\"0.5f\"><V name=\"delay\" value=\"0\"/>"
           "</LFO></Ts2_IntMod></IntModulators>\n<ExtModulators><Ts2_ExtMod index=\"40\" version=\"0.ff\"><Targets>"
           "<Target index=\"16\"><V name=\"target\" value=\"pitch\"/></Target></Targets><V name=\"source\" "
           "value=\"midiCC\"/></Ts2_ExtMod></ExtModulators>\n</Ts2_Group>\n";
}

// The groupIdx attribute carries the index text of a group, so a zone made with 1 refers to the
// group made with index 1. The zone's own index is fixed at 7, so two zones in one program share
// it.
std::string Zone(const std::string& group, const std::string& file)
{
    return "<Ts2_Zone index=\"7\" groupIdx=\"" + group +
           "\" version=\"1.1\">\n<Parameters><V name=\"lowKey\" value=\"10\"/></Parameters>\n<Loops/>\n<Sample>"
           "<V name=\"file_ex2\" value=\"" + file + "\"/></Sample>\n<Slices/>\n</Ts2_Zone>\n";
}

std::string Program(const std::string& groups, const std::string& zones)
{
    // Groups and zones arrive as finished markup, and empty strings leave both lists empty. The
    // empty Scripts element must keep this exact spelling, because the instrument-data seed finds
    // it by its text.
    return "<?xml version=\"1.0\"?>\n"
           "<Ts2_Program index=\"0\" name=\"Piano\" version=\"1.0\">\n<Parameters/>\n<Scripts/>\n<Polyphony/>\n"
           "<ProgramInsertFX/>\n<ProgramSendFX></ProgramSendFX>\n<Groups>\n" + groups + "</Groups>\n<Zones>\n" +
           zones + "</Zones>\n</Ts2_Program>\n";
}

} // namespace

void fuzz::Prepare() { Patches(); }

// Seeds hold the plain patch text. The entry point adds header and compression itself, so a
// mutation changes the markup and not a compressed stream.
std::vector<fuzz::Seed> fuzz::Seeds()
{
    return {
        {"program", BytesOf(Program(Group("0", "soft") + Group("1", "loud"), Zone("0", "a.wav") + Zone("1", "b.wav")))},
        {"empty-program", BytesOf(Program("", ""))},
        {"effects-and-modulators", BytesOf(Program(ModulatedGroup(), Zone("0", "a.wav")))},
        {"instrument-data",
         [] {
             std::string text = Program(Group("0", "g"), Zone("0", "a.wav"));
             // The length 10 is that of the empty Scripts element, which makes way for filled
             // scripts, morph groups and morph maps. If Program spelled the element differently,
             // find would return npos and replace would throw std::out_of_range.
             text.replace(text.find("<Scripts/>"), 10,
                          "<Scripts><Script index=\"0\" version=\"1.0\"><V name=\"sourceText\" value=\"on init&#010;"
                          "end on&#010;\"/><V name=\"persistent_var_x\" value=\"1\"/><V name=\"password\" "
                          "value=\"pw\"/></Script><Script index=\"9\" version=\"1.0\"><V name=\"bypass\" "
                          "value=\"yes\"/></Script></Scripts>\n<MorphGroups><MorphGroup version=\"1.0\"><V "
                          "name=\"right\" value=\"nan\"/></MorphGroup></MorphGroups>\n<MorphMaps><MorphMap "
                          "version=\"1.0\"><V name=\"morph_group_id_63\" value=\"-9\"/></MorphMap></MorphMaps>");
             // Works like the replacement above with a length of 9, but puts the Slices element
             // back and adds the ZLEs element behind it, still inside the zone. The text has one
             // zone, so the first match is the right one.
             text.replace(text.find("<Slices/>"), 9,
                          "<Slices/>\n<ZLEs><ZLE index=\"99\"><V name=\"x99999\" value=\"1\"/></ZLE></ZLEs>");
             return BytesOf(text);
         }()},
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
    // The size is passed along with the pointer because the input has no terminator and may
    // contain zero bytes.
    const std::string file = Ts2PatchFileBytes(std::string(reinterpret_cast<const char*>(data), size));
    // The engine is renewed for each input, before the bound below exists, so this work stays
    // outside the bounded scope.
    fuzz::Patches().FreshEngine();
    int32_t result = kLoadFailed;
    {
        // The inner block ends the bound right after the load, before the instrument check runs.
        // It is given the size of the input text, not that of the wrapped file.
        fuzz::AllocationBound bound(size, 256, 16 << 20);
        result = fuzz::Patches().Load("input.qzi", reinterpret_cast<const uint8_t*>(file.data()), file.size(), 1);
    }
    // This holds whether the load succeeded or was refused, so the result code is not looked at.
    fuzz::Require(fuzz::Patches().KeepsKnownInstrument(), "a load into another slot leaves the instrument the rack held");
    (void)result;
    return 0;
}
