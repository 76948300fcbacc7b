// What the header, the browser and the script editor ask of the engine about
// files: the neighbouring instrument in a folder, the default save path and
// a linked script's text read from the instrument's script folder.

#include "engine/parblocks/BParScript.h"
#include "engine/processing/tests/HostedGroupTest.h"
#include "formats/files/BPath.h"
#include "formats/files/ResourceContainer.h"
#include "script/BScriptParser.h"
#include "usagedata/UsageTimeTracker.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace engine_file_information_test {

void WriteText(const std::filesystem::path& file, const std::string& text)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

class EngineFileInformation : public engine_test::HostedGroupTest {
protected:
    void SetUp() override
    {
        HostedGroupTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
    }

    std::string Name(const BPath& path) const
    {
        return path.IsEmpty() ? std::string() : path.ToFileSystemPath().filename().string();
    }

    BPath In(const char* name) const { return BPath::FromFileSystemPath(folder_.path() / name); }

    testing_support::TempFolder folder_;
};

// Two instruments and a multi: each instrument's neighbours wrap past the
// folder's ends and skip the multi; the lone multi and files of no patch
// kind have none; a relative or missing path gives nothing.
TEST_F(EngineFileInformation, AdjacentPatchFilesWrapAndKeepTheirKind)
{
    for (const char* name : {"a.qzi", "b.qzi", "c.qzm", "notes.txt", "d.wav"})
        WriteText(folder_.path() / name, "x");
    std::filesystem::create_directories(folder_.path() / "e.qzi");
    const struct {
        const char* file;
        bool next;
        const char* found;
    } rows[] = {
        {"a.qzi", true, "b.qzi"}, {"b.qzi", true, "a.qzi"}, {"a.qzi", false, "b.qzi"}, {"b.qzi", false, "a.qzi"},
        {"c.qzm", true, ""},      {"c.qzm", false, ""},     {"notes.txt", true, ""}, {"missing.qzi", true, ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(Name(rack_->FindAdjacentFile(In(row.file), row.next)), row.found)
            << row.file << (row.next ? " next" : " previous");
    EXPECT_TRUE(rack_->FindAdjacentFile(BPath::FromFileSystemPath("a.qzi"), true).IsEmpty());
    EXPECT_TRUE(rack_->FindAdjacentFile(BPath(), true).IsEmpty());
}

TEST_F(EngineFileInformation, SavePathIsTheInstrumentsFolderAndItsNameAsOneFile)
{
    program_->filePath = In("Old Name.qzi");
    program_->name = "Pads/Strings: warm";
    EXPECT_EQ(rack_->GetInstrumentSavePath(program_->GetProgramIndex(), true).ToFileSystemPath(),
              folder_.path() / "Pads_Strings_ warm.qzi");
    EXPECT_EQ(Name(rack_->GetInstrumentSavePath(program_->GetProgramIndex(), false)), "Pads_Strings_ warm");
    EXPECT_TRUE(rack_->GetInstrumentSavePath(program_->GetProgramIndex() + 1, true).IsEmpty());
}

// A linked script is compiled from its file in the resources' script
// folder, which gets a final line break; a name that climbs out of that
// folder, or a missing file, reads nothing and the slot keeps its text.
TEST_F(EngineFileInformation, LinkedScriptIsReadFromTheScriptFolder)
{
    const std::filesystem::path resources = folder_.path() / "Resources";
    program_->resourcesPath = BPath::FromFileSystemPath(resources, true);
    WriteText(resources / "scripts" / "linked.txt", "on init\ndeclare $from_file := 7\nend on");
    WriteText(folder_.path() / "outside.txt", "on init\ndeclare $outside := 1\nend on\n");
    const int32_t index = program_->GetProgramIndex();
    BParScript* slot = program_->GetScriptSlot(0);
    slot->linkedFileName = "linked.txt";
    std::string text;
    ASSERT_TRUE(rack_->ReadLinkedScriptSource(index, 0, text));
    EXPECT_EQ(text, "on init\ndeclare $from_file := 7\nend on\n");

    slot->applyPending = true;
    rack_->RecompileScripts(index, false);
    ASSERT_NE(program_->GetScriptEngine(0), nullptr);
    int32_t value = 0;
    EXPECT_TRUE(program_->GetScriptEngine(0)->ReadIntByName("$from_file", 0, value));
    EXPECT_EQ(value, 7);
    EXPECT_EQ(std::string(slot->text.c_str()), text);

    for (const char* name : {"../outside.txt", "../../outside.txt", "missing.txt", "", ".."}) {
        slot->linkedFileName = name;
        text = "kept";
        EXPECT_FALSE(rack_->ReadLinkedScriptSource(index, 0, text)) << name;
        EXPECT_EQ(text, "kept") << name;
    }
    EXPECT_FALSE(rack_->ReadLinkedScriptSource(index, 99, text));
}

// A linked file that reads otherwise than the text it last gave counts as a
// script file update once its new text compiles: not the first read, not a
// read of the same text, not a text that fails.
TEST_F(EngineFileInformation, AChangedLinkedScriptCountsAsAScriptFileUpdate)
{
    const std::filesystem::path resources = folder_.path() / "Resources";
    program_->resourcesPath = BPath::FromFileSystemPath(resources, true);
    BParScript* slot = program_->GetScriptSlot(0);
    slot->linkedFileName = "linked.txt";
    const int32_t index = program_->GetProgramIndex();
    const UsageTimeTracker& tracker = UsageTimeTracker::instance();
    const struct {
        const char* text;
        uint64_t added;
    } steps[] = {
        {"on init\ndeclare $v := 1\nend on\n", 0},
        {"on init\ndeclare $v := 1\nend on\n", 0},
        {"on init\ndeclare $v := 2\nend on\n", 1},
        {"on init\ndeclare $v :=\nend on\n", 0},
        {"on init\ndeclare $v := 3\nend on\n", 1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.text);
        WriteText(resources / "scripts" / "linked.txt", step.text);
        const uint64_t before = tracker.getScriptFileUpdateCount();
        slot->applyPending = true;
        rack_->RecompileScripts(index, false);
        EXPECT_EQ(tracker.getScriptFileUpdateCount(), before + step.added);
    }
    int32_t value = 0;
    ASSERT_NE(program_->GetScriptEngine(0), nullptr);
    EXPECT_TRUE(program_->GetScriptEngine(0)->ReadIntByName("$v", 0, value));
    EXPECT_EQ(value, 3);
}

// An instrument of a packed library reads its linked script from the
// library's resource container when no loose resources lie beside it; loose
// ones, once there, come first.
TEST_F(EngineFileInformation, LinkedScriptIsReadFromThePackedResources)
{
    const std::filesystem::path library = folder_.path() / "Library";
    WriteText(folder_.path() / "Authoring/Resources/scripts/linked.txt", "on init\ndeclare $packed := 3\nend on");
    WriteText(folder_.path() / "Authoring/Resources/pictures/back.txt", "Has Alpha Channel: yes");
    WriteText(folder_.path() / "Authoring/Resources/pictures/back.png", "picture bytes");
    resources::PackReport report;
    std::filesystem::create_directories(library / "Samples");
    ASSERT_TRUE(resources::PackResourceContainer(library / "Samples" / "Lib_RC.qzr",
                                                 folder_.path() / "Authoring/Resources", report))
        << report.Text();
    std::filesystem::create_directories(library / "Instruments" / "Keys");
    program_->filePath = BPath::FromFileSystemPath(library / "Instruments" / "Keys" / "piano.qzi");
    program_->LocateInstrumentResources(BPath::FromFileSystemPath(library / "Instruments" / "Keys", true));
    EXPECT_TRUE(program_->resourcesPath.IsEmpty());
    ASSERT_EQ(program_->resourceFolders.size(), 1u);

    const int32_t index = program_->GetProgramIndex();
    BParScript* slot = program_->GetScriptSlot(0);
    slot->linkedFileName = "linked.txt";
    std::string text;
    ASSERT_TRUE(rack_->ReadLinkedScriptSource(index, 0, text));
    EXPECT_EQ(text, "on init\ndeclare $packed := 3\nend on\n");
    slot->applyPending = true;
    rack_->RecompileScripts(index, false);
    ASSERT_NE(program_->GetScriptEngine(0), nullptr);
    int32_t value = 0;
    EXPECT_TRUE(program_->GetScriptEngine(0)->ReadIntByName("$packed", 0, value));
    EXPECT_EQ(value, 3);
    slot->linkedFileName = "missing.txt";
    EXPECT_FALSE(rack_->ReadLinkedScriptSource(index, 0, text));
    // The wallpaper a script names is shown from the container.
    rack_->SetWallpaper(index, "back");
    EXPECT_EQ(resources::ReadFileToString(program_->wallpaperShown), "picture bytes");

    WriteText(library / "Instruments" / "Keys" / "Resources" / "scripts" / "linked.txt", "on init\nend on\n");
    program_->LocateInstrumentResources(BPath::FromFileSystemPath(library / "Instruments" / "Keys", true));
    EXPECT_EQ(program_->resourceFolders.size(), 2u);
    slot->linkedFileName = "linked.txt";
    ASSERT_TRUE(rack_->ReadLinkedScriptSource(index, 0, text));
    EXPECT_EQ(text, "on init\nend on\n");
}

} // namespace engine_file_information_test
