// Version-1 text patches and kit patches: the input is the text, loaded once
// behind the 36-byte header and compressed as instrument files are, once as
// a plain kit and once behind a multi's header as a bank, each through the
// load entry point into a slot beside an instrument that must stay; and
// applied as a module preset to that instrument's group and to an output.

#include "FuzzHarness.h"
#include "PatchLoadFixture.h"

#include "formats/patch/LegacyPatchReader.h"
#include "formats/patch/LoadPatch.h"
#include "formats/patch/tests/Ts2PatchTestSupport.h"

namespace {

// Only the magic and byte 8 are set; the other bytes stay zero. The caller appends the compressed
// text directly, so the length has to stay 36.
std::string V1Header(uint32_t magic = kKitPatchMagicOld)
{
    std::string h(36, '\0');
    // The magic is stored lowest byte first: 0x11223344 would be written as 44 33 22 11.
    for (int i = 0; i < 4; ++i)
        h[size_t(i)] = char(magic >> (8 * i));
    h[8] = char(0x80);
    return h;
}

// The name goes into the XML as it is, without escaping, so it must not hold quotes or markup. The
// sections that follow are mostly empty elements, which give the fuzzer the element names to work
// with.
std::string Group(const std::string& name)
{
    return "<OvSS_Group index=\"0\" name=\"" + name +
           "\" version=\"1.0\">\n<Parameters><V name=\"volume\" value=\"0.5\"/></Parameters>\n"
           "<PlayPosOffset version=\"1.0\"/>\n<LoopOffset version=\"1.0\"/>\n<SendLevels version=\"1.0\"/>\n"
           "<StartCriteria version=\"1.0\"/>\n<Grain version=\"1.0\"/>\n<Filter version=\"1.0\"/>\n"
           "<FXCompressor version=\"1.0\"><V name=\"executionOrder\" value=\"9\"/></FXCompressor>\n"
           "<FXLoFi version=\"1.0\"/>\n<FXShaper version=\"1.0\"/>\n<FXStereo version=\"1.0\"/>\n"
           "<FXDistortion version=\"1.0\"/>\n<IntModulators/>\n<ExtModulators/>\n</OvSS_Group>\n";
}

// The group is passed as text and pasted in unescaped, as is the file name. The caller has to
// choose a group number that fits the groups it gives to Program().
std::string Zone(const std::string& group, const std::string& file)
{
    return "<OvSS_Zone index=\"0\" groupIdx=\"" + group +
           "\" version=\"1.0\">\n<Parameters><V name=\"lowKey\" value=\"10\"/></Parameters>\n<Loops>"
           "<Loop index=\"0\" version=\"1.0\"><V name=\"loopLength\" value=\"100\"/></Loop></Loops>\n"
           "<Sample><V name=\"file\" value=\"" + file + "\"/><V name=\"slice_1\" value=\"44:1\"/></Sample>\n"
           "</OvSS_Zone>\n";
}

// The first line, the XML declaration with its line break, is 21 + 1 = 22 characters long. The
// bank seed cuts off exactly that many to nest a program inside its own root element, so a change
// to this line has to change that number too.
std::string Program(const std::string& groups, const std::string& zones)
{
    return "<?xml version=\"1.0\"?>\n<OvSS_Program index=\"0\" name=\"Piano\" version=\"1.0\">\n"
           "<Parameters><V name=\"masterVolume\" value=\"0.5\"/></Parameters>\n<Polyphony>"
           "<VoiceGroup index=\"0\" version=\"1.0\"><V name=\"maxNumVoices\" value=\"8\"/></VoiceGroup></Polyphony>\n"
           "<FXDelay version=\"1.0\"/>\n<FXChorus version=\"1.0\"/>\n<FXFlanger version=\"1.0\"/>\n"
           "<FXPhaser version=\"1.0\"/>\n<FXReverb version=\"1.0\"/>\n<Groups>\n" + groups + "</Groups>\n<Zones>\n" +
           zones + "</Zones>\n</OvSS_Program>\n";
}

} // namespace

void fuzz::Prepare() { Patches(); }

// Seeds are plain XML without header or compression, which the input function adds itself. This
// way a mutation changes the text and not a compressed stream that would mostly fail to unpack.
// The seeds cover four root elements, program, kit, preset and bank, and each text is sent through
// every load path, whether or not it suits it. The last seed holds values out of range, such as a
// negative group, an infinite tune and a slice number too large for 32 bits.
std::vector<fuzz::Seed> fuzz::Seeds()
{
    return {
        {"program", BytesOf(Program(Group("soft") + Group("loud"), Zone("0", "a.wav") + Zone("1", "b.wav")))},
        {"kit", BytesOf("<?xml version=\"1.0\"?>\n<JembaloPatch name=\"k\" volume=\"0.5\" version=\"3.3\">\n"
                        "<SampleSlot index=\"0\" status=\"1056\" fxstart=\"10\" fxlength=\"500\" fxcount=\"3\" "
                        "midiChannel=\"300\">\n<Sample file=\"a.wav\" lowVelo=\"1\" highVelo=\"127\" "
                        "layerVolume=\"nan\"/>\n</SampleSlot>\n</JembaloPatch>\n")},
        {"preset", BytesOf("<?xml version=\"1.0\"?>\n<OvSS_Preset version=\"1.0\"><FXLoFi version=\"1.0\">"
                           "<V name=\"bits\" value=\"nan\"/><V name=\"outLevel\" value=\"inf\"/></FXLoFi>"
                           "</OvSS_Preset>\n")},
        {"bank", BytesOf("<?xml version=\"1.0\"?>\n<OvSS_Bank name=\"b\" version=\"1.0\">\n<Parameters>"
                         "<V name=\"masterVolume\" value=\"0.5\"/></Parameters>\n" +
                         Program(Group("g"), Zone("0", "a.wav")).substr(22) + "</OvSS_Bank>\n")},
        {"hostile-values",
         BytesOf(Program(Group("g"), "<OvSS_Zone index=\"0\" groupIdx=\"-7\" version=\"ffff.ffff\">\n<Parameters>"
                                     "<V name=\"zoneTune\" value=\"inf\"/></Parameters>\n<Loops><Loop index=\"99\" "
                                     "version=\"1.0\"><V name=\"loopStart\" value=\"-5\"/></Loop></Loops>\n<Sample>"
                                     "<V name=\"file\" value=\"a.wav\"/><V name=\"slice_999999999999\" value=\"7\"/>"
                                     "</Sample>\n</OvSS_Zone>\n"))},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Compressed outside the allocation bounds, and used again for the presets below.
    const std::string file = V1Header() + Ts2Deflate(text);
    // Called once for each input, so inputs do not depend on each other. Within one input the
    // steps build up: the kit, the bank and the presets meet a rack that the earlier loads may
    // have changed.
    fuzz::Patches().FreshEngine();
    {
        // The bound is given the size of the plain text, not of the compressed file, which can be
        // far smaller than what it unpacks to. The load's result is dropped because refusing the
        // text is as good an answer as taking it.
        fuzz::AllocationBound bound(size, 256, 16 << 20);
        (void)fuzz::Patches().Load("input.qzi", reinterpret_cast<const uint8_t*>(file.data()), file.size(), 1);
    }
    // Checked after each load and not only at the end, so that a failure names the load that
    // caused it.
    fuzz::Require(fuzz::Patches().KeepsKnownInstrument(), "a load into another slot leaves the instrument the rack held");
    {
        // The kit path gets the input bytes as they are, with neither header nor compression.
        fuzz::AllocationBound bound(size, 256, 16 << 20);
        (void)fuzz::Patches().Load("input.kit", data, size, 2);
    }
    fuzz::Require(fuzz::Patches().KeepsKnownInstrument(), "a kit load into another slot leaves the instrument the rack held");
    // The same compressed text behind another magic, so the bank path is tried even with a text
    // that is no bank.
    const std::string bank = V1Header(kKitMultiMagicOld) + Ts2Deflate(text);
    {
        fuzz::AllocationBound bound(size, 256, 16 << 20);
        (void)fuzz::Patches().Load("input.qzb", reinterpret_cast<const uint8_t*>(bank.data()), bank.size(), 2 * 128);
    }
    fuzz::Require(fuzz::Patches().KeepsKnownInstrument(), "a bank load into another slot leaves the instrument the rack held");
    // Insert effects (kind 0) into the group's slot 3 and into output 0's slot 1.
    for (const int32_t program : {0, 8192}) {
        // Each pass has a bound of its own. Program 0 goes with group 0 and slot 3, program 8192
        // with group -1 and slot 1.
        fuzz::AllocationBound bound(size, 256, 16 << 20);
        (void)fuzz::Patches().ApplyPreset("input.nkp", reinterpret_cast<const uint8_t*>(file.data()), file.size(),
                                          program, program == 0 ? 0 : -1, program == 0 ? 3 : 1, 0);
    }
    // One check after both passes: it covers the preset put into the group and the one put into
    // the output.
    fuzz::Require(fuzz::Patches().KeepsKnownInstrument(), "a preset leaves the instrument it is applied to in place");
    return 0;
}
