// Old attribute words into current tags on the way into the sound container,
// and the container's record back into the database's.

#include "tslibs/soundconverter/LegacyConversion.h"

#include "gp/MemoryStream.h"
#include "tslibs/ovsound/SoundInfo.h"
#include "tslibs/soundconverter/SoundInfo.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace {

using Words = std::set<std::string>;
using Values = std::map<std::string, std::string>;

// Fills only what the conversion cases vary; outputs, banks and user values stay at their
// defaults, and outputs therefore exports as -1.
OV::SND::SoundInfo recordWith(const Words& attributes, const std::string& inputs = "")
{
    OV::SND::SoundInfo record;
    record.attributes = attributes;
    record.inputs = inputs;
    return record;
}

// A patch's sound information in the old document form, as old patches carry it.
const char* const kOldPatchInformation =
    "<OV_DOC_HEADER doc_version=\"306\"><doc_name>Old Lead</doc_name>"
    "<info>"
    "<commonAttr><first/><Author>Ann</Author><Vendor>V</Vendor><Bankname>Bank 1</Bankname>"
    "<Comment>c</Comment><skip/><Prop/><Color A=\"red\"/></commonAttr>"
    "<TechnicalAttr><DeviceType A=\"Instrument\"/><skip/>"
    "<TechnicalProperties NumInputs=\"2\" NumOutputs=\"6\"/>"
    "<Plugins><Plugin>Verb</Plugin></Plugins></TechnicalAttr>"
    "<MusicalAttr><Instrument A=\"Synth\"/><Type A=\"Analog\"/><Timbre A=\"Warm\"/>"
    "<Articulation A=\"Lead\" B=\"Tempo-synced\"/><Genre A=\"Rock\"/></MusicalAttr>"
    "</info>"
    "<info><attribute><value>Grand Piano</value><user-set>7</user-set></attribute>"
    "<attribute><value>Warm</value><user-set>very</user-set></attribute></info>"
    "</OV_DOC_HEADER>";

// The container record through its stored bytes, as a sound container keeps it.
OV::SOUND::SoundInfo throughStoredBytes(const OV::SOUND::SoundInfo& container)
{
    OV::GP::MemoryStream stream;
    EXPECT_TRUE(stream.open(3, 256, 1.5f));
    container.write(stream);
    // Writing leaves the position behind the last byte, so the stream must be wound back before
    // the record can be read from it.
    stream.storage()->seekImpl(0, OV::GP::kSeekBegin);
    OV::SOUND::SoundInfo read;
    // read() returns a number, and 0 is the success value.
    EXPECT_EQ(read.read(stream), 0u);
    return read;
}

} // namespace

// A kind word decides which words survive. "Warm" goes beside "Instrument" and "Long" beside
// "Effect", but "Warm" stays when no kind is given, and "Rock" stays only with "Multitrack". Some
// words bring their group along: "Grand Piano" adds "Piano/Keys", "Plates" adds "Reverb", and
// "Wooden" alone adds "Percussion".
TEST(LegacyConversionTest, AttributeSetsBecomeCurrentTags)
{
    struct Case {
        Words attributes;
        Words tags;
    };
    const Case cases[] = {
        {{"Instrument", "Warm", "Grand Piano"}, {"Instrument", "Grand Piano", "Piano/Keys"}},
        {{"Effect", "Long", "Plates", "Rock"}, {"Effect", "Plates", "Reverb"}},
        {{"Rock", "Warm"}, {"Warm"}},
        {{"Multitrack", "Rock", "Warm"}, {"Multitrack", "Rock", "Warm"}},
        {{"Instrument", "Wooden"}, {"Instrument"}},
        {{"Wooden"}, {"Percussion", "Wooden"}},
        {{"Effect", "Distorted"}, {"Effect", "Distorted", "Distortion"}},
        // With both kind words only the instrument character words go.
        {{"Instrument", "Effect", "Warm", "Long"}, {"Instrument", "Effect", "Long"}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        // The result replaces what the set held; "stale" must not survive, not even for the empty
        // input.
        Words tags{"stale"};
        EXPECT_EQ(OV::SND::toCurrentTags(c.attributes, tags), 0);
        EXPECT_EQ(tags, c.tags);
    }
}

// The kind word leaves the tags and becomes a number: "Instrument" 1, "Effect" 2, "Oneshot" 3,
// none 0. With both "Instrument" and "Effect" the first wins, and neither word stays among the
// tags. The count is text on the database side: "2" becomes 2, an empty text -1, and "s", which
// has no digits, 0.
TEST(LegacyConversionTest, ExportSetsKindCountsBanksAndTags)
{
    struct Case {
        OV::SND::SoundInfo source;
        int32_t kind;
        int32_t inputs;
        Words tags;
    };
    const Case cases[] = {
        {recordWith({"Instrument", "Warm", "Grand Piano"}, "2"), 1, 2, {"Grand Piano", "Piano/Keys"}},
        {recordWith({"Effect", "Long", "Plates", "Rock"}), 2, -1, {"Plates", "Reverb"}},
        {recordWith({"Rock", "Warm"}, "s"), 0, 0, {"Warm"}},
        {recordWith({"Instrument", "Effect"}, "12"), 1, 12, {}},
        // A one-shot keeps its kind through the word the import gave it.
        {recordWith({"Oneshot", "Clap"}), 3, -1, {"Clap", "Percussion"}},
    };
    for (const Case& c : cases) {
        OV::SOUND::SoundInfo target;
        // Old content in the target shows that the export overwrites it, the name even with an
        // empty one.
        target.soundName = "stale";
        target.attributes = {"stale"};
        EXPECT_EQ(OV::SND::exportSoundInfo(c.source, target), 0);
        EXPECT_EQ(target.soundName, "");
        EXPECT_EQ(target.deviceType, c.kind);
        EXPECT_EQ(target.numInputs, c.inputs);
        EXPECT_EQ(target.numOutputs, -1);
        EXPECT_EQ(target.attributes, c.tags);
    }

    OV::SND::SoundInfo source = recordWith({"Instrument", "Tom"});
    // The container's path has three places, so of four banks the first three in sorted order are
    // kept.
    source.banks = {"A", "B", "C", "D"};
    source.setAttribute("Tom", "deep");
    OV::SOUND::SoundInfo target;
    OV::SND::exportSoundInfo(source, target);
    EXPECT_EQ(target.bankPath, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(target.attributeUserValues, (Values{{"Tom", "deep"}}));
}

// Import replaces the fields the container knows and leaves colour, modules and components alone.
// Kind 3 comes back as the word "Oneshot", and the count -1 as an empty text, which also clears
// the old "9".
TEST(LegacyConversionTest, ImportAddsTheKindWordAndKeepsTheRecordsOwnFields)
{
    OV::SOUND::SoundInfo source;
    source.soundName = "Hit";
    source.deviceType = 3;
    source.numInputs = -1;
    source.numOutputs = 2;
    source.bankPath = {"Lib", "Hits"};
    source.attributes = {"Clap", ""};
    // "Shaker" has a user value but is missing from the attributes, and import adds it there. The
    // entry with an empty key is dropped, as is the empty attribute.
    source.attributeUserValues = {{"Clap", "dry"}, {"Shaker", "soft"}, {"", "x"}};

    OV::SND::SoundInfo target;
    target.color = "red";
    target.modules = {"M"};
    target.components = {"M"};
    target.setAttribute("Stale", "1");
    target.inputs = "9";
    EXPECT_EQ(OV::SND::importSoundInfo(source, target), 0);
    EXPECT_EQ(target.name, "Hit");
    EXPECT_EQ(target.inputs, "");
    EXPECT_EQ(target.outputs, "2");
    EXPECT_EQ(target.banks, (Words{"Hits", "Lib"}));
    EXPECT_EQ(target.attributes, (Words{"Clap", "Oneshot", "Shaker"}));
    EXPECT_EQ(target.userValues, (Values{{"Clap", "dry"}, {"Shaker", "soft"}}));
    EXPECT_EQ(target.color, "red");
    EXPECT_EQ(target.modules, (Words{"M"}));
    EXPECT_EQ(target.components, (Words{"M"}));
}

// Follows one old patch along the whole way: old document, database record, container, stored
// bytes and back to a database record.
TEST(LegacyConversionTest, OldPatchInformationRoundTripsThroughTheContainerWithCurrentTags)
{
    OV::SND::SoundInfo old;
    OV::GP::MemoryStream document;
    document.openConstBuffer(kOldPatchInformation, std::char_traits<char>::length(kOldPatchInformation));
    ASSERT_TRUE(old.readDocument(document, uint32_t(std::char_traits<char>::length(kOldPatchInformation))));
    EXPECT_EQ(old.inputs, "2");
    EXPECT_EQ(old.outputs, "6");

    OV::SOUND::SoundInfo container;
    ASSERT_EQ(OV::SND::exportSoundInfo(old, container), 0);
    // From here on the container is the one read back from its bytes, so the checks below cover
    // the stored form as well as the conversion.
    container = throughStoredBytes(container);
    EXPECT_EQ(container.soundName, "Old Lead");
    EXPECT_EQ(container.deviceType, 1);
    EXPECT_EQ(container.numInputs, 2);
    EXPECT_EQ(container.numOutputs, 6);
    EXPECT_EQ(container.bankPath, (std::vector<std::string>{"Bank 1"}));
    // "Synth" with "Lead" became the type "Synth Lead"; the character words
    // went, except where a user value holds one; "Rock" needs a multitrack.
    EXPECT_EQ(container.attributes, (Words{"Grand Piano", "Piano/Keys", "Synth Lead", "Tempo-synced", "Warm"}));
    EXPECT_EQ(container.attributeUserValues, (Values{{"Grand Piano", "7"}, {"Warm", "very"}}));

    OV::SND::SoundInfo back;
    // Import does not set the colour, so it is carried over by hand.
    back.color = old.color;
    ASSERT_EQ(OV::SND::importSoundInfo(container, back), 0);
    EXPECT_EQ(back.name, "Old Lead");
    EXPECT_EQ(back.author, "Ann");
    EXPECT_EQ(back.inputs, "2");
    EXPECT_EQ(back.outputs, "6");
    EXPECT_EQ(back.banks, (Words{"Bank 1"}));
    // The container's tags return unchanged, plus "Instrument", which import adds for kind 1.
    EXPECT_EQ(back.attributes,
              (Words{"Grand Piano", "Instrument", "Piano/Keys", "Synth Lead", "Tempo-synced", "Warm"}));
    EXPECT_EQ(back.userValues, (Values{{"Grand Piano", "7"}, {"Warm", "very"}}));

    // Current tags convert to themselves: a second trip changes nothing.
    OV::SOUND::SoundInfo again;
    OV::SND::exportSoundInfo(back, again);
    // Both sides have been written and read once, so the comparison is between two records in the
    // same state.
    EXPECT_EQ(throughStoredBytes(again), container);
}
