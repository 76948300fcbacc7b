/*
 * Builds sound information as XML text in memory, in the current "soundinfo" form and in the old
 * "OV_DOC_HEADER" form, and reads it into SoundInfo records. readText and writeText put the text
 * through memory streams, while legacyDocument and musical assemble old documents with one part
 * varied at a time. The tests cover editing, round trips, accepted versions and the points where a
 * malformed document must be refused. The last one checks the word sets behind the old form.
 */
#include "tslibs/soundconverter/SoundInfo.h"

#include "gp/MemoryStream.h"
#include "ovxml/Node.h"
#include "tslibs/soundconverter/LegacyVocabularies.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using OV::SND::SoundInfo;
using Words = std::set<std::string>;

// Returns the reader's own verdict, so the tests can use it for refusals as well as for successes.
// The length passed on is in bytes, which matters for names with multi-byte characters.
bool readText(SoundInfo& info, const std::string& text)
{
    OV::GP::MemoryStream stream;
    stream.openConstBuffer(text.data(), text.size());
    return info.readDocument(stream, uint32_t(text.size()));
}

std::string writeText(const SoundInfo& info)
{
    OV::GP::MemoryStream stream;
    EXPECT_TRUE(stream.open(3, 256, 1.5f));
    EXPECT_TRUE(info.writeDocument(stream));
    const auto& memory = stream.memory();
    // The write position gives the length, since the stream's memory can be larger than what was
    // written to it.
    return std::string(reinterpret_cast<const char*>(memory.data()), size_t(stream.storage()->tell()));
}

// An old-form document; the pieces that tests vary are parameters.
std::string legacyDocument(const std::string& docVersion, const std::string& deviceType,
                           const std::string& numInputs, const std::string& musical,
                           const std::string& secondInfo = "")
{
    // The version and device type arguments bring their own leading space and attribute name, so
    // an empty text leaves the whole attribute out. Elements such as "first" and "skip" only hold
    // a place, because the old form is read by position. The empty "Plugin" must not end up among
    // the modules.
    return "<OV_DOC_HEADER" + docVersion + "><doc_name>Old Pad</doc_name><other/>"
           "<info>"
           "<commonAttr><first/><Author>Ann</Author><Vendor>V</Vendor><Bankname>Bank 1</Bankname>"
           "<Comment>c</Comment><skip/><Prop/><Color A=\"red\"/></commonAttr>"
           "<TechnicalAttr><DeviceType" + deviceType + "/><skip/>"
           "<TechnicalProperties NumInputs=\"" + numInputs + "\" NumOutputs=\"2\"/>"
           "<Plugins><Plugin>Verb</Plugin><Plugin></Plugin><Plugin>Delay</Plugin></Plugins></TechnicalAttr>"
           "<MusicalAttr>" + musical + "</MusicalAttr>"
           "</info>" + secondInfo + "</OV_DOC_HEADER>";
}

// Arguments are the attribute texts of their elements, and an empty one still leaves the element
// in its place, for example "<Timbre />". The fixed "Type" and "Genre" words include some that
// must be filtered out, so tests that compare the full attribute set check the filter too.
std::string musical(const std::string& instrument, const std::string& timbre = "",
                    const std::string& articulation = "")
{
    return "<Instrument " + instrument + "/><Type A=\"Analog\" B=\"Tempo-synced\"/><Timbre " + timbre +
           "/><Articulation " + articulation + "/><Genre A=\"Rock\" B=\"Polka\"/>";
}

// The editing methods return whether the record changed. Adding a word twice or setting the same
// value again is no change, and an empty name is refused. Setting a new attribute with an empty
// value does count, because the attribute itself is added.
TEST(SoundInfoRecord, EditingKeepsUserValuesWithTheirAttributes)
{
    SoundInfo info;
    EXPECT_FALSE(info.addAttribute(""));
    EXPECT_TRUE(info.addAttribute("Warm"));
    EXPECT_FALSE(info.addAttribute("Warm"));
    EXPECT_FALSE(info.setAttribute("", "x"));
    EXPECT_TRUE(info.setAttribute("Warm", "3"));  // had no user value
    EXPECT_FALSE(info.setAttribute("Warm", "3")); // same value
    EXPECT_TRUE(info.setAttribute("Warm", "4"));
    EXPECT_FALSE(info.setAttribute("Warm", ""));  // an empty value keeps the stored one
    EXPECT_EQ(info.userValues.at("Warm"), "4");
    EXPECT_TRUE(info.setAttribute("Dark", ""));
    EXPECT_TRUE(info.removeAttribute("Warm"));
    // Removing the attribute takes its user value along, so no value is left without its word.
    EXPECT_EQ(info.userValues.count("Warm"), 0u);
    EXPECT_FALSE(info.removeAttribute("Warm"));

    EXPECT_EQ(info.firstBank(), "");
    info.setBank("B");
    EXPECT_EQ(info.firstBank(), "B");
    info.setBank("");
    EXPECT_TRUE(info.banks.empty());

    // The order matters: setModules drops the components set before it.
    info.setComponents({"c"});
    info.setModules({"m"});
    EXPECT_TRUE(info.components.empty());
}

TEST(SoundInfoDocument, WrittenRecordReadsBackWithComponentsAmongModules)
{
    SoundInfo info;
    // The text holds a two-byte UTF-8 character, angle brackets, an ampersand below and a line
    // break in the comment, all of which must survive the XML form.
    info.name = "Grand \xC3\xA9 <1>";
    info.vendor = "Vendor & Co";
    info.author = "Ann";
    info.comment = "two\nlines";
    info.color = "#ff8800";
    // The current form keeps "0" as it is, while the old form reads a "0" as no count.
    info.inputs = "0";
    info.outputs = "2";
    info.banks = {"A", "B"};
    info.modules = {"Verb", "Delay", "Own"};
    // The components are a part of the modules, and only "Own" is a module that is not a
    // component. The reader must put the full module set together again.
    info.components = {"Verb", "Delay"};
    info.attributes = {"Warm", "Grand Piano"};
    info.userValues = {{"Warm", "7"}};

    const std::string text = writeText(info);
    EXPECT_NE(text.find("version=\"400\""), std::string::npos);
    SoundInfo read;
    ASSERT_TRUE(readText(read, text)) << text;
    EXPECT_EQ(read, info) << text;

    // Modules that are all components write no "modules" element.
    info.modules = info.components;
    const std::string same = writeText(info);
    EXPECT_EQ(same.find("<modules"), std::string::npos) << same;
    ASSERT_TRUE(readText(read, same));
    EXPECT_EQ(read, info);

    // An empty record is a document too.
    ASSERT_TRUE(readText(read, writeText(SoundInfo())));
    EXPECT_EQ(read, SoundInfo());
}

TEST(SoundInfoDocument, CurrentFormVersionsAndStrictLists)
{
    // Begins with the closing bracket of the start tag, so that each test can put a version
    // attribute, or none, in front of it.
    const std::string body = "><components><component>C</component></components>"
                             "<modules><module>M</module><module></module></modules></soundinfo>";
    SoundInfo info;
    // 400 is the highest version taken, and 401 is refused. At 400 a component counts both as a
    // component and as a module, and the empty module is left out.
    ASSERT_TRUE(readText(info, "<soundinfo version=\"400\"" + body));
    EXPECT_EQ(info.components, (Words{"C"}));
    EXPECT_EQ(info.modules, (Words{"C", "M"}));
    EXPECT_FALSE(readText(info, "<soundinfo version=\"401\"" + body));
    // Without a version, components are old-style modules.
    ASSERT_TRUE(readText(info, "<soundinfo" + body));
    EXPECT_TRUE(info.components.empty());
    EXPECT_EQ(info.modules, (Words{"C", "M"}));
    // Version 321 is also read the old way, with components going to the modules only. Unlike an
    // empty module, an empty component is kept there as an empty word.
    ASSERT_TRUE(readText(info, "<soundinfo version=\"321\"><components><component/></components></soundinfo>"));
    EXPECT_EQ(info.modules, (Words{""}));

    // The root needs at least one child element; none at all or only text is refused. Unknown
    // children are passed over and give an empty record.
    EXPECT_FALSE(readText(info, "<soundinfo version=\"400\"/>"));
    EXPECT_FALSE(readText(info, "<soundinfo version=\"400\">text only</soundinfo>"));
    ASSERT_TRUE(readText(info, "<soundinfo version=\"400\"><x/><y>1</y></soundinfo>"));
    EXPECT_EQ(info, SoundInfo());
    // Inside the lists names are strict: one wrong element, even "Bank" for "bank", fails the
    // whole read, unlike an unknown child of the root.
    EXPECT_FALSE(readText(info, "<soundinfo><banks><bank>a</bank><Bank>b</Bank></banks></soundinfo>"));
    EXPECT_FALSE(readText(info, "<soundinfo><modules><Module>a</Module></modules></soundinfo>"));
    EXPECT_FALSE(readText(info, "<soundinfo><attributes><attr/></attributes></soundinfo>"));
    EXPECT_FALSE(readText(info, "<other><properties/></other>"));
    EXPECT_FALSE(readText(info, "<soundinfo><properties>"));

    // When an element repeats, the last one counts: name "b" and value "Warm". The attribute with
    // an empty value is dropped together with its user value 9, and "Dark" stays without a user
    // value because its "user-set" is empty.
    ASSERT_TRUE(readText(info, "<soundinfo><properties><name>a</name><name>b</name><bank>P</bank><bank/></properties>"
                               "<attributes><attribute><user-set>9</user-set><value></value></attribute>"
                               "<attribute/><attribute><value>x</value><value>Warm</value><user-set>1</user-set>"
                               "<other/></attribute><attribute><value>Dark</value><user-set/></attribute>"
                               "</attributes></soundinfo>"));
    EXPECT_EQ(info.name, "b");
    EXPECT_EQ(info.banks, (Words{"P"}));
    EXPECT_EQ(info.attributes, (Words{"Dark", "Warm"}));
    EXPECT_EQ(info.userValues, (std::map<std::string, std::string>{{"Warm", "1"}}));
}

TEST(SoundInfoDocument, ReadsFromWithinAnotherDocumentAndRefusesForeignElements)
{
    OV::XML::Document document;
    ASSERT_TRUE(document.create("library"));
    OV::XML::Node root;
    ASSERT_TRUE(root.setToRoot(document));
    SoundInfo info;
    info.name = "n";
    // writeElement takes only an element named "soundinfo". On the "library" root it must fail
    // before adding anything, which the missing child proves.
    EXPECT_FALSE(info.writeElement(root));
    EXPECT_FALSE(root.toFirstChild());
    OV::XML::Node element;
    ASSERT_TRUE(root.appendChild("soundinfo", nullptr, &element));
    ASSERT_TRUE(info.writeElement(element));
    SoundInfo read;
    // readElement adds to the record it is given, while readDocument clears it first. The author
    // is not in the element, so "kept" stays.
    read.author = "kept";
    ASSERT_TRUE(read.readElement(element));
    EXPECT_EQ(read.name, "n");
    EXPECT_EQ(read.author, "kept");
}

// The old form is read up to version 306, and also without a version. 307 is refused although the
// rest of the document is the same.
TEST(SoundInfoLegacy, DocumentVersions)
{
    const std::string music = musical("A=\"Piano/Keys\"");
    SoundInfo info;
    EXPECT_TRUE(readText(info, legacyDocument(" doc_version=\"306\"", " A=\"Instrument\"", "0", music)));
    EXPECT_FALSE(readText(info, legacyDocument(" doc_version=\"307\"", " A=\"Instrument\"", "0", music)));
    ASSERT_TRUE(readText(info, legacyDocument("", " A=\"Instrument\"", "0", music)));

    EXPECT_EQ(info.name, "Old Pad");
    EXPECT_EQ(info.author, "Ann");
    EXPECT_EQ(info.vendor, "V");
    EXPECT_EQ(info.comment, "c");
    EXPECT_EQ(info.color, "red");
    EXPECT_EQ(info.banks, (Words{"Bank 1"}));
    // The "0" in the document becomes an empty text; the next test shows that a "2" is kept.
    EXPECT_EQ(info.inputs, "");
    EXPECT_EQ(info.outputs, "2");
    // The old form has one plugin list, which fills both modules and components.
    EXPECT_EQ(info.modules, (Words{"Delay", "Verb"}));
    EXPECT_EQ(info.components, (Words{"Delay", "Verb"}));
    // "Tempo-synced" is an effect mode, "Polka" no genre.
    EXPECT_EQ(info.attributes, (Words{"Analog", "Instrument", "Piano/Keys", "Rock"}));
}

// The device type picks the word lists. For an instrument "Analog" stays and "Tempo-synced" goes,
// and for an effect it is the other way round. Words that are in no list, such as "Purple", are
// dropped without failing the read.
TEST(SoundInfoLegacy, MusicalWordsAreFilteredByTheSoundKind)
{
    SoundInfo info;
    ASSERT_TRUE(readText(info, legacyDocument("", " A=\"Instrument\"", "2",
                                              musical("A=\"Piano/Keys\"", "A=\"Warm\" B=\"Purple\" D=\"Dark\""))));
    EXPECT_EQ(info.attributes.count("Warm"), 1u);
    EXPECT_EQ(info.attributes.count("Dark"), 0u); // reading stops at the missing "C"
    EXPECT_EQ(info.attributes.count("Purple"), 0u);
    EXPECT_EQ(info.inputs, "2");

    // "Piano/Keys" is no effect type and goes, while "Warm" is accepted for effects as well as for
    // instruments.
    ASSERT_TRUE(readText(info, legacyDocument("", " A=\"Effect\"", "0",
                                              musical("A=\"Reverb\" B=\"Piano/Keys\"", "A=\"Long\" B=\"Warm\""))));
    EXPECT_EQ(info.attributes, (Words{"Effect", "Long", "Reverb", "Rock", "Tempo-synced", "Warm"}));

    // No kind given: an instrument sound, and no kind word.
    ASSERT_TRUE(readText(info, legacyDocument("", "", "0", musical("A=\"Organ\" B=\"Reverb\""))));
    EXPECT_EQ(info.attributes, (Words{"Analog", "Organ", "Rock"}));
}

// "Synth" is not stored as such but joined with the articulation. "Lead" gives "Synth Lead" and is
// used up, so with "Lead" and "Pad" only "Pad" remains beside it. Without either it becomes "Synth
// Misc". Other instruments keep their articulation words as they are.
TEST(SoundInfoLegacy, SynthRule)
{
    struct Case {
        std::string instrument, articulation;
        Words expected;
    };
    const Case cases[] = {
        {"A=\"Synth\"", "A=\"Lead\" B=\"Pad\"", {"Synth Lead", "Pad"}},
        {"A=\"Synth\"", "A=\"Pad\"", {"Synth Pad"}},
        {"A=\"Synth\"", "", {"Synth Misc"}},
        {"A=\"Organ\"", "A=\"Lead\"", {"Organ", "Lead"}},
    };
    for (const Case& c : cases) {
        SoundInfo info;
        ASSERT_TRUE(readText(info, legacyDocument("", " A=\"Instrument\"", "0", musical(c.instrument, "", c.articulation))));
        Words expected = c.expected;
        // These three come from the device type and the fixed words in musical, so the table lists
        // only what the rule itself changes.
        expected.insert({"Instrument", "Analog", "Rock"});
        EXPECT_EQ(info.attributes, expected) << c.instrument << " " << c.articulation;
    }
    // Effects have no such rule.
    SoundInfo effect;
    ASSERT_TRUE(readText(effect, legacyDocument("", " A=\"Effect\"", "0", musical("A=\"Delay\""))));
    EXPECT_EQ(effect.attributes.count("Synth Misc"), 0u);
}

TEST(SoundInfoLegacy, PositionsAreStrictAndTheSecondInfoHoldsAttributes)
{
    const std::string music = musical("A=\"Organ\"");
    SoundInfo info;
    // The second "info" holds attributes with user values. A wrong child inside it fails the read,
    // but an element of another name in that place is ignored together with its content.
    ASSERT_TRUE(readText(info, legacyDocument("", " A=\"Instrument\"", "0", music,
                                              "<info><attribute><value>Mine</value><user-set>5</user-set>"
                                              "</attribute></info>")));
    EXPECT_EQ(info.userValues.at("Mine"), "5");
    EXPECT_FALSE(readText(info, legacyDocument("", " A=\"Instrument\"", "0", music, "<info><bad/></info>")));
    EXPECT_TRUE(readText(info, legacyDocument("", " A=\"Instrument\"", "0", music, "<notinfo><bad/></notinfo>")));

    std::string document = legacyDocument("", " A=\"Instrument\"", "0", music);
    // Each pair damages one place of a document that reads well otherwise, for example by renaming
    // "Vendor", leaving out "Color" or "NumOutputs", or adding an element after "Timbre".
    const std::pair<std::string, std::string> breaks[] = {
        {"<Vendor>V</Vendor>", "<Seller>V</Seller>"},
        {"<Color A=\"red\"/>", ""},
        {" NumOutputs=\"2\"", ""},
        {"<Plugins>", "<Plugins/><X>"},
        {"<Genre A=\"Rock\" B=\"Polka\"/>", ""},
        {"<Timbre />", "<Timbre/><Extra/>"},
        {"<info>", "<info/><x>"},
    };
    for (const auto& [from, to] : breaks) {
        std::string broken = document;
        const size_t at = broken.find(from);
        // Makes sure the pattern is still in the document; if legacyDocument changes, the pair
        // must change with it.
        ASSERT_NE(at, std::string::npos) << from;
        // Only the first match is replaced, so for "<info>" it is the start of the first block.
        broken.replace(at, from.size(), to);
        EXPECT_FALSE(readText(info, broken)) << broken;
    }
}

TEST(SoundInfoDocument, FramedAndDamagedStreams)
{
    SoundInfo info;
    info.name = "framed";
    OV::XML::Document document;
    ASSERT_TRUE(document.create("soundinfo"));
    OV::XML::Node root;
    ASSERT_TRUE(root.setToRoot(document));
    ASSERT_TRUE(info.writeElement(root));
    OV::GP::MemoryStream stream;
    ASSERT_TRUE(stream.open(3, 64, 1.5f));
    // Written here with the second argument true and read below with length 0, so that the length
    // comes from the stream and not from the caller.
    ASSERT_TRUE(document.write(stream, true));
    stream.storage()->seek(0, OV::GP::kSeekBegin);
    SoundInfo read;
    ASSERT_TRUE(read.readDocument(stream, 0));
    EXPECT_EQ(read.name, "framed");

    // A length past the data, and a stream that cannot be used, fail and leave the record cleared.
    const std::string text = writeText(info);
    OV::GP::MemoryStream shortStream;
    shortStream.openConstBuffer(text.data(), text.size());
    // Ten bytes more than the stream holds. The record still carries "framed" from the read above,
    // so the comparison after this shows that a failed read clears it.
    EXPECT_FALSE(read.readDocument(shortStream, uint32_t(text.size() + 10)));
    EXPECT_EQ(read, SoundInfo());
    // Never opened, so there is nothing to read from.
    OV::GP::MemoryStream closed;
    EXPECT_FALSE(read.readDocument(closed, 10));
}

// The sizes fix how many words each set has for each element and kind, so a word lost or added by
// mistake shows up here.
TEST(LegacyVocabularies, SetsFollowTheElementAndTheKind)
{
    OV::SND::buildLegacyVocabularies();
    EXPECT_EQ(OV::SND::legacyVocabulary("Instrument", true).size(), 18u);
    EXPECT_EQ(OV::SND::legacyVocabulary("Instrument", false).size(), 20u);
    EXPECT_EQ(OV::SND::legacyVocabulary("Type", true).size(), 19u);
    EXPECT_EQ(OV::SND::legacyVocabulary("Type", false).size(), 20u);
    EXPECT_EQ(OV::SND::legacyVocabulary("Timbre", true).size(), 19u);
    EXPECT_EQ(OV::SND::legacyVocabulary("Timbre", false).size(), 19u);
    EXPECT_EQ(OV::SND::legacyVocabulary("Articulation", true).size(), 19u);
    EXPECT_EQ(OV::SND::legacyVocabulary("Articulation", false).size(), 15u);
    // Compares addresses: "Genre" has one set that serves both kinds, not two equal copies.
    EXPECT_EQ(&OV::SND::legacyVocabulary("Genre", true), &OV::SND::legacyVocabulary("Genre", false));
    EXPECT_EQ(OV::SND::legacyVocabulary("Genre", true).size(), 18u);
    // Names are matched with their case, and an unknown one gives an empty set, so a lookup needs
    // no check beforehand.
    EXPECT_TRUE(OV::SND::legacyVocabulary("genre", true).empty());
}

} // namespace
