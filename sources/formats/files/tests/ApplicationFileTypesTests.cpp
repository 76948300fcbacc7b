// The application's file types in the process-wide table, from registration
// at start-up to their removal at exit.

#include "formats/files/ApplicationFileTypes.h"

#include "gp/FileType.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace application_file_types_tests {

using OV::GP::FileKind;
using OV::GP::FileType;

// Keeps the group's own member order. An unknown group gives an empty list, so a comparison with
// expected names fails with a readable message instead of dereferencing null.
std::vector<std::string> memberNames(const char* group)
{
    std::vector<std::string> names;
    if (const FileKind* kind = FileKind::find(group))
        for (const FileType* type : kind->members())
            names.push_back(type->name());
    return names;
}

const FileType* typeOf(const char* extension)
{
    return OV::GP::findFileTypeByExtension(extension);
}

TEST(ApplicationFileTypes, RegisteredAtStartAndRemovedAtExit)
{
    OV::GP::initFileTypeTable();
    // Taken before registration because the library has audio types of its own. It serves as the
    // start of the expected list below and as the exact state to return to after removal.
    const std::vector<std::string> audioBefore = memberNames("Audio File");
    RegisterApplicationFileTypes();

    const FileType* qzi = typeOf("QZI");
    ASSERT_NE(qzi, nullptr);
    EXPECT_EQ(qzi->name(), "QZI File");
    EXPECT_EQ(qzi->pluralName(), "QZI Files");
    EXPECT_EQ(qzi->typeCodes(), std::vector<uint32_t>{FileType::codeFromText("OvTI")});
    // A type is a member of the group that bears its own name as well as of the broader groups.
    for (const char* group : {"QZI File", "Instrument", "LibraryInstrument"})
        EXPECT_TRUE(FileKind::contains(qzi, FileKind::find(group))) << group;
    EXPECT_FALSE(FileKind::contains(qzi, FileKind::find("Multi")));

    // One code, two types: the code alone does not tell a cell from a kit.
    const FileType* cell2 = typeOf("cel");
    const FileType* kit2 = typeOf("kt2");
    ASSERT_NE(cell2, nullptr);
    ASSERT_NE(kit2, nullptr);
    EXPECT_EQ(cell2->name(), "Jembalo 2 Cell");
    EXPECT_EQ(kit2->name(), "Jembalo 2 Kit");
    EXPECT_EQ(cell2->typeCodes(), std::vector<uint32_t>{0x4F564A32u});
    EXPECT_EQ(kit2->typeCodes(), cell2->typeCodes());

    struct Membership {
        const char* group;
        std::vector<std::string> members;
    };
    // Members are listed in the order expected from the group, since whole vectors are compared.
    // The rows overlap without containing each other: "Jembalo 4 Kit" is in the kit group but not
    // in "Instrument", while "QZI File" is in both "Instrument" and "LibraryInstrument".
    const Membership groups[] = {
        {"Jembalo Cell", {"Jembalo 2 Cell", "Jembalo 3 Cell", "Jembalo 4 Cell"}},
        {"Jembalo Kit", {"Jembalo 1 Kit", "Jembalo 2 Kit", "Jembalo 3 Kit", "Jembalo 4 Kit"}},
        {"Instrument", {"Jembalo 1 Kit", "Jembalo 2 Kit", "Jembalo 3 Kit", "QZI File"}},
        {"LibraryInstrument", {"QZI File", "QZM File", "QZB File"}},
        {"Snapshot", {"QZSN File"}},
        {"Multi", {"QZM File"}},
        {"Bank", {"QZB File"}},
        {"Monolith", {"QZX File", "QZS File", "QZR File"}},
        {"Recycle File", {"REX File", "RCY File", "RX2 File"}},
        {"Script Array", {"QZA File"}},
        {"QZP File", {"QZP File"}},
    };
    for (const Membership& m : groups)
        EXPECT_EQ(memberNames(m.group), m.members) << m.group;
    // The new audio types follow those the library already had. The three loop types appear here
    // and in "Recycle File" at once.
    std::vector<std::string> audio = audioBefore;
    audio.insert(audio.end(), {"QCW File", "REX File", "RCY File", "RX2 File", "SND File"});
    EXPECT_EQ(memberNames("Audio File"), audio);
    EXPECT_EQ(typeOf("snd")->typeCodes(), std::vector<uint32_t>{FileType::codeFromText(".snd")});
    EXPECT_EQ(typeOf("qzx")->typeCodes(), std::vector<uint32_t>{FileType::codeFromText("????")});
    // This group's plural equals its name, unlike "QZI File", whose plural is a text of its own.
    EXPECT_EQ(FileKind::find("LibraryInstrument")->pluralName(), "LibraryInstrument");

    UnregisterApplicationFileTypes();
    // A removed extension resolves to the unknown type's entry and not to null, whereas a removed
    // group is looked up as null.
    const FileType* unknown = FileType::get(FileType::kUnknown);
    for (const char* extension : {"qzi", "cel", "kt2", "qzp", "snd", "rex", "cfg"})
        EXPECT_EQ(typeOf(extension), unknown) << extension;
    for (const char* group : {"Instrument", "LibraryInstrument", "Jembalo Kit", "Monolith", "Script Array", "QZI File"})
        EXPECT_EQ(FileKind::find(group), nullptr) << group;
    // The library's own stay as they were.
    EXPECT_EQ(typeOf("wav"), FileType::get(FileType::kWav));
    // Removal has to take out exactly the added members: the library's audio types must remain, in
    // their earlier order.
    EXPECT_EQ(memberNames("Audio File"), audioBefore);
    // A second removal finds nothing of its own left.
    UnregisterApplicationFileTypes();
    EXPECT_EQ(typeOf("aiff"), FileType::get(FileType::kAiff));
}

} // namespace application_file_types_tests
