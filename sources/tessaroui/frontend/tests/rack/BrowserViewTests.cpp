// The browser as the program builds it beside the rack, from its resources:
// the tab frame, the files tab's listing of real folders, loading rows into
// the rack through the list's event path, and the drag payload.

#include "engine/core/BInstrument.h"
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/editing/AuditionPreview.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSample.h"
#include "engine/patch/BZone.h"
#include "engine/patch/tests/ZeroXGridTestFile.h"
#include "engine/processing/tests/SampleSignals.h"
#include "formats/codec/tests/CompressedCodecTestSupport.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/BMonolith.h"
#include "formats/files/BMonolithWriter.h"
#include "formats/files/tests/FolderTestEnvironment.h"
#include "formats/patch/SlotFileIO.h"
#include "gp/FileType.h"
#include "gp/MessageBox.h"
#include "gp/VolumeList.h"
#include "platform/MountedVolumes.h"
#include "tessaroui/frontend/tests/rack/RackTestSetUp.h"
#include "tessaroui/browser/BrowserContainerForm.h"
#include "tessaroui/browser/BrowserFileListing.h"
#include "tessaroui/browser/BrowserPreviewSubForm.h"
#include "tessaroui/browser/BrowserTypes.h"
#include "tessaroui/browser/BrowserView.h"
#include "tessaroui/browser/BrowserViewDatabase.h"
#include "tessaroui/database/DatabaseJobs.h"
#include "tessaroui/database/DatabaseStartup.h"
#include "tslibs/attributedb/Database.h"
#include "tessaroui/browser/BrowserViewFiles.h"
#include "tessaroui/frontend/InfoBar.h"
#include "tessaroui/frontend/InfoBarFileInfo.h"
#include "tessaroui/frontend/InstList.h"
#include "tessaroui/frontend/InstrumentIconPictures.h"
#include "tessaroui/frontend/InstHeaderTypes.h"
#include "tessaroui/browser/InstrumentNavigator.h"
#include "tessaroui/frontend/MainFrameTypes.h"
#include "tessaroui/frontend/Multi.h"
#include "tessaroui/frontend/RackContainerForm.h"
#include "tessaroui/frontend/RackTypes.h"
#include "tessaroui/frontend/TessaroFormManager.h"
#include "tessaroui/widgets/BrowserListColumns.h"
#include "tessaroui/widgets/BrowserListDropData.h"
#include "tessaroui/widgets/BrowserResultsList.h"
#include "tessaroui/widgets/ButtonMenuControl2.h"
#include "tessaroui/widgets/EasyPopupMenuControl.h"
#include "vux/core/src/menus/MenuEntry.h"
#include "vux/core/src/menus/StandardMenuControl.h"
#include "vux/core/src/containers/tests/ContainerTestParts.h"
#include "RecordingOpener.h"
#include "formats/patch/SnapshotFiles.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "tessaroui/widgets/FileList.h"
#include "tessaroui/widgets/FileTree.h"
#include "vux/core/src/lists/ListTextEditControl.h"
#include "tessaroui/widgets/WidgetTypes.h"
#include "testing/BesideProgram.h"
#include "testing/GoldenPicture.h"
#include "testing/TempFolder.h"
#include "uia/ClipBoardFormat.h"
#include "uia/DirectDataObject.h"
#include "uia/DragDropData.h"
#include "uia/DragDropSupport.h"
#include "uia/Event.h"
#include "uia/InvokeInGuiThread.h"
#include "uia/KeyCodes.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/ControlFactory.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/resource/ResourceManager.h"

#include <gtest/gtest.h>

#include <chrono>

#include <future>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <initializer_list>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace browser_test {

// The icon index every new instrument has.
constexpr int32_t kNewInstrumentIconIndex = 28;
namespace {

namespace fs = std::filesystem;

// Appends the low 16 bits of v, low byte first, whatever the byte order of the machine that runs
// the test. Higher bits are dropped, which PutLE32 relies on. 44100 is 0xAC44 and comes out as the
// bytes 44 AC.
void PutLE16(std::string& out, uint32_t v)
{
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
// Builds on PutLE16, the low half first, so that the four bytes come out in little-endian order.
// 88200 is 0x00015888 and is written as 88 58 01 00.
void PutLE32(std::string& out, uint32_t v)
{
    PutLE16(out, v & 0xFFFF);
    PutLE16(out, v >> 16);
}
// Packs a body as a RIFF chunk: a four-character id, the body's length as a 32-bit value, then the
// body itself. WriteLoopWav strings such chunks together. A body of 3 bytes gives 4 + 4 + 3 + 1 =
// 12 bytes with 3 in the length field.
std::string Chunk(const char* id, const std::string& body)
{
    // Copies four bytes from id whatever the string's length, so id needs at least four
    // characters. That is why "fmt " carries its trailing space.
    std::string out(id, 4);
    PutLE32(out, static_cast<uint32_t>(body.size()));
    out += body;
    // RIFF chunks start at even offsets. The padding byte is appended after the length was
    // written, so it is not counted there; a reader skips it by rounding the length up.
    if (body.size() % 2 != 0) out.push_back('\0');
    return out;
}

// A mono 16-bit WAV of `frames` frames at 44100 Hz; with beats, the slice
// ("strc") and tempo ("acid") chunks of a loop file: beats x 60 x 44100 / frames bpm.
void WriteLoopWav(const fs::path& path, uint32_t frames, uint32_t beats)
{
    // The 16-byte PCM format: format tag 1, one channel, 44100 frames a second, 44100 x 2 = 88200
    // bytes a second, 2 bytes a frame and 16 bits a sample. The rate, byte rate and frame size
    // have to agree, so changing one means changing the others.
    std::string fmt;
    PutLE16(fmt, 1);
    PutLE16(fmt, 1);
    PutLE32(fmt, 44100);
    PutLE32(fmt, 88200);
    PutLE16(fmt, 2);
    PutLE16(fmt, 16);
    // The form type "WAVE" is part of the body because the RIFF length below counts it. For 100
    // frames without beats the body is 4 + 24 + 208 = 236 bytes and the whole file 244, which is
    // the usual 44 header bytes plus two per frame.
    std::string body = "WAVE" + Chunk("fmt ", fmt);
    if (beats > 0) {
        std::string strc;
        PutLE32(strc, 0);
        PutLE32(strc, 1);
        strc += std::string(32, '\0');
        body += Chunk("strc", strc);
        // The beat count goes into a single byte at offset 12 of the 24-byte body and the rest
        // stays zero, so it has to fit one byte. The tests use 2 and 4 beats; 2 beats over 44100
        // frames make 120 bpm and 4 beats make 240.
        std::string acid(24, '\0');
        acid[12] = static_cast<char>(beats);
        body += Chunk("acid", acid);
    }
    body += Chunk("data", std::string(frames * 2, '\0'));
    std::string file = "RIFF";
    PutLE32(file, static_cast<uint32_t>(body.size()));
    file += body;
    // The stream is a temporary that is flushed and closed at the end of the statement, so the
    // file is complete on disk when the function returns and can be listed, measured or packed
    // into a container at once. An existing file is replaced.
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(file.data(), static_cast<std::streamsize>(file.size()));
}

// Writes a small file whose content does not match its extension. That is enough where a test
// looks at names and kinds, and it serves as a damaged file where one is opened. The temporary
// stream closes before the return, and a file already there is overwritten.
void Touch(const fs::path& path, const std::string& text = "x")
{
    std::ofstream(path, std::ios::binary) << text;
}

// Keeps the order of the entries, so comparing the result with a list of names checks the sorting
// along with which rows are present.
std::vector<std::string> Names(const std::vector<FileListEntry>& entries)
{
    std::vector<std::string> out;
    for (const FileListEntry& entry : entries) out.push_back(entry.name);
    return out;
}

// Googletest makes a new fixture object for each test, so every listing test starts with its own
// temporary folder, and what one test creates cannot turn up in another's rows.
class BrowserListingTest : public testing::Test {
protected:
    testing_support::TempFolder folder;
    // The path of an item directly in the test folder, or of the folder itself when no name is
    // given.
    BPath At(const std::string& name = {}) const
    {
        return BPath::FromFileSystemPath(name.empty() ? folder.path() : folder.path() / name, true);
    }
};

// Fills one folder with files of several kinds, plain and hidden folders, links and files that are
// left out, then compares complete name lists. Because the whole list is compared, a row too many
// fails just as a missing one does.
TEST_F(BrowserListingTest, ListsWhatTheSamplerUsesFilesFirstAndLeavesTheRestOut)
{
    const fs::path root = folder.path();
    fs::create_directories(root / "Empty");
    fs::create_directories(root / "Drums");
    fs::create_directories(root / "__OV_SMPL_ADD__");
    fs::create_directories(root / ".cache");
    WriteLoopWav(root / "plain.wav", 100, 0);
    WriteLoopWav(root / "loop.wav", 44100, 2);
    WriteLoopWav(root / ".hidden.wav", 100, 0);
    Touch(root / "Piano.qzi");
    Touch(root / "Set.qzm");
    Touch(root / "Snap.qzsn");
    Touch(root / "Bank.qzb");
    Touch(root / "notes.txt", "just words");
    Touch(root / "readme.pdf");
    // The byte 0xFF cannot occur in UTF-8, so this name is valid for the file system but not as
    // text. It is expected below as the row "name.wav".
    Touch(root / "name\xff.wav");
    // The two links check that links are left out: link.wav points to a file that is listed under
    // its own name, and Loop points back to the folder it lies in, so following it would lead
    // round in a circle.
    fs::create_symlink(root / "plain.wav", root / "link.wav");
    fs::create_directory_symlink(root, root / "Loop");

    struct Case {
        const char* name;
        int32_t kind;
    };
    // The rows stand in the expected sort order, because the loop below compares files[i] with
    // entries[i]. Names starting with a capital sort before the lower-case ones. loop.wav has kind
    // 13 and plain.wav kind 2 although both end in .wav: the loop chunks inside the file make the
    // difference, not the extension.
    const Case files[] = {{"Bank.qzb", 54}, {"Piano.qzi", 17}, {"Set.qzm", 51}, {"Snap.qzsn", 48},
                          {"loop.wav", 13}, {"name.wav", 2}, {"plain.wav", 2}};
    std::vector<FileListEntry> entries;
    bool withTempo = false;
    ASSERT_TRUE(ListFolderEntries(At(), true, entries, withTempo));
    std::vector<std::string> expected;
    for (const Case& c : files) expected.push_back(c.name);
    // With files first, the folders follow after the last file in their own sorted order. The dot
    // folder, the add folder and the link to the folder are missing from the list on purpose, as
    // are notes.txt and readme.pdf.
    expected.insert(expected.end(), {"Drums", "Empty"});
    EXPECT_EQ(Names(entries), expected);
    for (size_t i = 0; i < std::size(files); ++i) {
        SCOPED_TRACE(files[i].name);
        EXPECT_EQ(entries[i].kind, files[i].kind);
    }
    EXPECT_EQ(entries.back().kind, BrowserKind::kFolder);
    EXPECT_TRUE(withTempo);
    // Index 4 is loop.wav in the table above: 2 beats x 60 x 44100 / 44100 frames = 120 bpm.
    EXPECT_DOUBLE_EQ(ReadLoopTempo(entries[4].path), 120.0);
    // The name that is no UTF-8 shows without its stray byte and keeps it in the path, so it loads.
    EXPECT_EQ(entries[5].path.ToFileSystemPath(), root / "name\xff.wav");

    entries.clear();
    // The same folder with the flag off puts the folders in front, so Drums becomes the first row
    // instead of the first one after the files.
    ASSERT_TRUE(ListFolderEntries(At(), false, entries, withTempo));
    EXPECT_EQ(entries.front().name, "Drums");
    entries.clear();
    // An empty folder and a missing one are told apart by the result: the empty one succeeds
    // without rows, while the missing one below returns false.
    ASSERT_TRUE(ListFolderEntries(At("Empty"), true, entries, withTempo));
    EXPECT_TRUE(entries.empty());
    EXPECT_FALSE(ListFolderEntries(At("Gone"), true, entries, withTempo));

    // The tree's folders: no dot folders, no links, no add folder.
    std::vector<FileListEntry> folders;
    ASSERT_TRUE(ListSubfolders(At(), folders));
    EXPECT_EQ(Names(folders), (std::vector<std::string>{"Drums", "Empty"}));
}

// A library container is a folder among the folders, with the file's date;
// inside it the rows come from its directory: items without a date, its
// folders also in the tree.
TEST_F(BrowserListingTest, LibraryContainersAreFoldersListedFromTheirDirectory)
{
    const fs::path root = folder.path();
    WriteLoopWav(root / "a.wav", 100, 0);
    // src.wav and src.qzi are just the sources for the container's items. They are deleted once
    // the container is written, so the folder holds a.wav and Lib.qzx and whatever is listed from
    // inside the library has to come from the container.
    WriteLoopWav(root / "src.wav", 441, 0);
    Touch(root / "src.qzi", "patch bytes");
    BMonolithWriter writer;
    ASSERT_NE(writer.Root().AddItem(BMonolith::kKindSample, "pad.wav", (root / "src.wav").string(), BMonolith::kRecordWav),
              nullptr);
    // A dot file inside the container. It is stored like the other items but missing from the rows
    // expected below, so the rule for hidden names holds inside containers too.
    ASSERT_NE(writer.Root().AddItem(BMonolith::kKindSample, ".hidden.wav", (root / "src.wav").string(),
                                    BMonolith::kRecordWav),
              nullptr);
    ASSERT_NE(writer.Root().AddItem(BMonolith::kKindPatch, "Piano.qzi", (root / "src.qzi").string()), nullptr);
    BMonolithFolder* drums = writer.Root().AddFolder("Drums");
    ASSERT_NE(drums, nullptr);
    ASSERT_NE(drums->AddItem(BMonolith::kKindSample, "kick.wav", (root / "src.wav").string(), BMonolith::kRecordWav),
              nullptr);
    ASSERT_EQ(writer.Write((root / "Lib.qzx").string(), nullptr, 0), BMonolithWriter::kOk);
    // Taken before the source is deleted, for comparison with the size the container's directory
    // reports. 441 frames make 44 + 882 = 926 bytes.
    const uint64_t padSize = fs::file_size(root / "src.wav");
    fs::remove(root / "src.wav");
    fs::remove(root / "src.qzi");

    std::vector<FileListEntry> entries;
    bool withTempo = false;
    ASSERT_TRUE(ListFolderEntries(At(), true, entries, withTempo));
    // Files come first here, so Lib.qzx, a file on disk, stands after a.wav because it counts as a
    // folder.
    ASSERT_EQ(Names(entries), (std::vector<std::string>{"a.wav", "Lib.qzx"}));
    // A copy, not a reference: entries is cleared and filled again below while library is still in
    // use for its path.
    const FileListEntry library = entries[1];
    EXPECT_EQ(library.kind, BrowserKind::kFolder);
    EXPECT_EQ(library.path.GetType(), BPath::kTypeMonolith);
    EXPECT_EQ(library.path.GetContainerFilePath().ToFileSystemPath(), root / "Lib.qzx");
    EXPECT_EQ(library.size, 0u);
    EXPECT_NE(library.dateText, "???");
    EXPECT_FALSE(library.dateText.empty());
    std::vector<FileListEntry> folders;
    ASSERT_TRUE(ListSubfolders(At(), folders));
    ASSERT_EQ(Names(folders), (std::vector<std::string>{"Lib.qzx"}));
    // The tree and the list have to give the same path for a container, because a folder chosen in
    // one is looked up in the other.
    EXPECT_TRUE(folders[0].path.IsEqual(library.path, false));

    entries.clear();
    // From here the path leads into the container, and the same two listing functions serve it as
    // they serve a folder on disk: files first, then the container's own folders.
    ASSERT_TRUE(ListFolderEntries(library.path, true, entries, withTempo));
    ASSERT_EQ(Names(entries), (std::vector<std::string>{"Piano.qzi", "pad.wav", "Drums"}));
    EXPECT_EQ(entries[0].kind, BrowserKind::kInstrument);
    EXPECT_EQ(entries[1].kind, BrowserKind::kWav);
    EXPECT_EQ(entries[1].size, padSize);
    EXPECT_EQ(entries[1].dateText, "???");
    EXPECT_EQ(entries[2].kind, BrowserKind::kFolder);
    folders.clear();
    ASSERT_TRUE(ListSubfolders(library.path, folders));
    ASSERT_EQ(Names(folders), (std::vector<std::string>{"Drums"}));
    entries.clear();
    // One level further down: the path the tree listing gave for the container's Drums folder can
    // be listed in turn.
    ASSERT_TRUE(ListFolderEntries(folders[0].path, true, entries, withTempo));
    EXPECT_EQ(Names(entries), (std::vector<std::string>{"kick.wav"}));
    // Dragged to another program, the container's row is its file and the
    // row inside it has none; the plain file beside it is its own.
    const BrowserListDropData dragged({{library.path, uint16_t(library.kind)},
                                       {entries[0].path, uint16_t(entries[0].kind)},
                                       {BPath::FromFileSystemPath(root / "a.wav"), uint16_t(BrowserKind::kWav)}});
    // The items hold all three rows for drops inside the program. The list of exported files is
    // shorter, since a row inside a container has no file of its own to hand out.
    EXPECT_EQ(dragged.items.size(), 3u);
    std::vector<std::string> exported;
    for (const OV::GP::FilePath& file : dragged.exportedFiles) exported.push_back(file.text());
    EXPECT_EQ(exported, (std::vector<std::string>{(root / "Lib.qzx").string(), (root / "a.wav").string()}));

    // A damaged container is still a folder row; it lists nothing.
    Touch(root / "Bad.qzx", "no container");
    entries.clear();
    ASSERT_TRUE(ListFolderEntries(At(), false, entries, withTempo));
    ASSERT_EQ(Names(entries), (std::vector<std::string>{"Bad.qzx", "Lib.qzx", "a.wav"}));
    std::vector<FileListEntry> inside;
    // The damaged container fails at the moment it is opened, not when its parent folder is
    // listed. The result is false and the output stays empty.
    EXPECT_FALSE(ListFolderEntries(entries[0].path, true, inside, withTempo));
    EXPECT_TRUE(inside.empty());
}

// Tries both sides of the limit. With 10 loop files the listing reports that the tempo column can
// be filled at once, with 11 it does not; the number of rows is complete in both cases, so the
// limit touches the tempo and not the listing.
TEST_F(BrowserListingTest, TempoCellsFillAtOnceUpToTenFiles)
{
    for (int32_t count : {10, 11}) {
        SCOPED_TRACE(count);
        // Each count gets a folder of its own, otherwise the second round would count the first
        // round's files as well.
        const fs::path sub = folder.path() / std::to_string(count);
        fs::create_directories(sub);
        for (int32_t i = 0; i < count; ++i) WriteLoopWav(sub / ("l" + std::to_string(i) + ".wav"), 44100, 4);
        std::vector<FileListEntry> entries;
        bool withTempo = false;
        ASSERT_TRUE(ListFolderEntries(BPath::FromFileSystemPath(sub, true), true, entries, withTempo));
        EXPECT_EQ(entries.size(), static_cast<size_t>(count));
        EXPECT_EQ(withTempo, count == 10);
    }
}

// Plain tables of input and expected value. The kind numbers also turn up as literals in the
// listing and drag tests, so a renumbering has to be carried through there too.
TEST(BrowserKinds, ExtensionsKindsAndIconsAsTables)
{
    const std::pair<const char*, int32_t> kinds[] = {
        {"a.REX", 11}, {"a.rcy", 11}, {"a.rx2", 11}, {"a.zgr", 12}, {"a.qcw", 6},  {"a.snd", 3},
        {"a.sd2", 5},  {"a.QZI", 17}, {"a.qzsn", 48}, {"a.qzb", 54}, {"a.qzm", 51}, {"a.kit", 41},
        {"a.kt2", 44}, {"a.kt3", 45}, {"a.pdf", 0},   {"a", 0},     {"a.qzix", 0}};
    // The paths name files that do not exist in the test, so these kinds follow from the name.
    // Upper and lower case count the same, and the whole extension has to match: a.qzi gives 17
    // but a.qzix gives 0.
    for (const auto& [name, kind] : kinds) EXPECT_EQ(ClassifyFile(BPath::FromFileSystemPath(name)), kind) << name;
    const std::pair<int32_t, int32_t> icons[] = {{2, 0}, {6, 0}, {7, 4}, {17, 1}, {48, 16}, {51, 2},
                                                 {54, 5}, {57, 6}, {58, 7}, {13, 9}, {0, 9}};
    // Kind 0, which an unknown extension gives, draws icon 9, the same as kind 13. Kinds 2 and 6
    // share icon 0, so an icon cannot be turned back into a kind.
    for (const auto& [kind, icon] : icons) EXPECT_EQ(RowIconForKind(kind), icon) << kind;
    const std::pair<int32_t, int32_t> converter[] = {{0, 0},   {29, 57}, {304, 57}, {81, 7},  {34, 19}, {44, 20},
                                                     {67, 21}, {195, 22}, {227, 23}, {297, 31}, {362, 37}, {263, 41},
                                                     {999, 42}, {1, 42}};
    // Different codes can lead to one kind, as 29 and 304 both give 57. The codes 1 and 999 both
    // give 42, while 0 stays 0.
    for (const auto& [code, kind] : converter) EXPECT_EQ(ConverterKindForFormat(code), kind) << code;
    // An empty size shows no text at all. Up to 512 x 1024 bytes the text is in kB with a divisor
    // of 1024; a single byte more switches the unit, and 524289 / 1048576 shows as 0.50 MB.
    EXPECT_EQ(FormatListSize(0), "");
    EXPECT_EQ(FormatListSize(512 * 1024), "512.00 kB");
    EXPECT_EQ(FormatListSize(512 * 1024 + 1), "0.50 MB");
}

TEST(BrowserPreview, TheFaderIsACubeLawAndZeroStoresAFiniteVolume)
{
    const float gain = BrowserPreviewSubForm::GainFromFader(0.5f);
    EXPECT_FLOAT_EQ(gain, 0.125f);
    EXPECT_NEAR(20.0 * std::log10(gain), -18.06, 0.01);
    // The stored number is an attenuation: 0 for full gain and larger for quieter. 0.125 is three
    // halvings and is stored as 1800, so 600 for each halving, where hundredths of a decibel would
    // give 1806. That is why reading 1800 back below yields 0.125 again.
    EXPECT_EQ(BrowserPreviewSubForm::StoredVolumeFromGain(gain), 1800);
    EXPECT_EQ(BrowserPreviewSubForm::StoredVolumeFromGain(1.0f), 0);
    // The logarithm of a zero gain has no finite value, so silence needs a fixed number in the
    // settings, here 12000.
    const int32_t silent = BrowserPreviewSubForm::StoredVolumeFromGain(BrowserPreviewSubForm::GainFromFader(0.0f));
    EXPECT_EQ(silent, 12000);
    EXPECT_FLOAT_EQ(BrowserPreviewSubForm::GainFromStoredVolume(1800), 0.125f);
    // Positions above the top are limited: without that, 2.0 would give a gain of 8.
    EXPECT_FLOAT_EQ(BrowserPreviewSubForm::GainFromFader(2.0f), 1.0f);
}

// Builds the real main frame around a test engine for each test. A test writes its files into
// sounds, calls OpenFiles or ShowDatabaseTab, and then works through rows and events. engine and
// manager are owned here; container, files and list are plain pointers into the forms and hold
// good until the forms are removed.
class BrowserFrameTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // A fatal assertion inside a called function returns from that function alone. The wrapper
        // stops SetUp as well, and googletest then skips the test body instead of running it on a
        // half-built frame.
        ASSERT_NO_FATAL_FAILURE(rack_test::PrepareFrontEnd());
        OV::UIA::InvokeInGuiThread::create();
        // Replaces the message window: the text is recorded and OK is answered at once, so a test
        // does not stop at a dialog. The handler captures this and is therefore taken out again in
        // TearDown.
        OV::GP::setMessageBoxHandler([this](std::string_view text, int32_t, int32_t, int32_t, const char*) {
            messages.emplace_back(text);
            return int32_t{OV::GP::kButtonOK};
        });
        ASSERT_NO_FATAL_FAILURE(rack_test::MakeStereoEngine(engine));
        ASSERT_TRUE(resources.load(1, 1));
        // The settings are one object shared by the whole program, so values a test depends on are
        // set here and not taken over from the test that ran before. View 1 is the files tab.
        BAppSettings::Get().ts2PMiniView = false;
        BAppSettings::Get().lastBrowserView = 1;
        BAppSettings::Get().doubleClickOnSampleCreatesInstrument = true;
        // HOME has to be set at this point, since a path cannot be built from a null pointer. The
        // environment member already exists when SetUp runs.
        sounds = fs::path(std::getenv("HOME")) / "Sounds";
        fs::create_directories(sounds);
        // The manager receives plain pointers to the engine and the resources, so both have to
        // outlive it. TearDown and the order of the members keep to that.
        manager = std::make_unique<TessaroFormManager>();
        manager->SetEngine(engine.get());
        manager->SetFrameResources(&resources);
    }

    // Takes things down in the reverse order of use: forms first, then their manager, then the
    // engine they show, and after that the queue for calls into the GUI thread. The null check
    // covers a SetUp that stopped before the manager was made.
    void TearDown() override
    {
        if (manager != nullptr) manager->removeAllForms();
        manager.reset();
        engine.reset();
        OV::UIA::InvokeInGuiThread::destroy();
        OV::GP::setMessageBoxHandler({});
        EngineTest::TearDown();
    }

    // Writes a default instrument with the given name into sounds. It is built in slot 63, far
    // from the first page, saved and cleared again, so the slots a test counts stay free. A file
    // written after OpenFiles does not appear in the list until the list is refreshed.
    BPath WriteInstrument(const std::string& name)
    {
        const int32_t scratch = 63;
        engine->NewDefaultInstrument(scratch * BBank::kProgramsPerSlot);
        // A slot holds kProgramsPerSlot programs and the engine counts programs, so a slot's first
        // program has the number slot x kProgramsPerSlot. The same conversion is used throughout
        // these tests.
        BProgram* program = engine->GetProgram(scratch * BBank::kProgramsPerSlot);
        EXPECT_NE(program, nullptr);
        // EXPECT records a failure and carries on, so the pointer is checked again before it is
        // used.
        if (program != nullptr) program->name = name;
        const BPath path = BPath::FromFileSystemPath(sounds / (name + ".qzi"));
        EXPECT_EQ(engine->SaveProgram(scratch, path, BPath(), 0, 0, -1, 0, 0), 0);
        engine->ClearSlot(scratch);
        return path;
    }

    // An instrument of the samples, one zone each in its first group, and
    // `emptyGroups` more groups.
    BPath WriteSampledInstrument(const std::string& name, const std::vector<fs::path>& samples, int32_t emptyGroups)
    {
        const int32_t scratch = 63;
        std::vector<BPath> files;
        for (const fs::path& sample : samples) files.push_back(BPath::FromFileSystemPath(sample));
        // The samples become zones through the same engine call that makes an instrument from
        // dropped or double-clicked samples. Saving and clearing the scratch slot then goes as in
        // WriteInstrument.
        EXPECT_EQ(engine->CreateInstrumentFromSamples(scratch * BBank::kProgramsPerSlot, files), 0);
        BProgram* program = engine->GetProgram(scratch * BBank::kProgramsPerSlot);
        EXPECT_NE(program, nullptr);
        if (program != nullptr)
            for (int32_t g = 0; g < emptyGroups; ++g) program->AddGroup();
        const BPath path = BPath::FromFileSystemPath(sounds / (name + ".qzi"));
        EXPECT_EQ(engine->SaveProgram(scratch, path, BPath(), 0, 0, -1, 0, 0), 0);
        engine->ClearSlot(scratch);
        return path;
    }

    // The name of a slot's first program, or an empty text for a free slot. A program without a
    // name also gives an empty text, so tests that need to know whether a slot is in use ask
    // GetProgram instead.
    std::string NameIn(int32_t slot) const
    {
        const BProgram* program = engine->GetProgram(slot * BBank::kProgramsPerSlot);
        return program != nullptr ? program->name : std::string();
    }

    // The main frame built, the files tab shown and opened on the test folder.
    void OpenFiles()
    {
        // The steps depend on each other: the frame holds the container, selecting the tab makes
        // its view available, and the tree can be searched once its first level has been read. The
        // assertions need a function returning void, which is why the results go into members.
        ASSERT_TRUE(manager->BuildMainFrame());
        container = dynamic_cast<BrowserContainerForm*>(manager->GetBrowserContainer());
        ASSERT_NE(container, nullptr);
        container->SelectView(BrowserContainerForm::kFiles);
        ASSERT_NE(container->GetViewControl(BrowserContainerForm::kFiles), nullptr);
        // The cast gives null if the tab holds a view of another class, and the assertion below
        // catches that.
        files = dynamic_cast<BrowserViewFileBase*>(container->GetViewControl(BrowserContainerForm::kFiles)->GetView());
        ASSERT_NE(files, nullptr);
        // The first level of the tree is read on a worker thread. Without waiting here, the search
        // below could find a tree that is still empty.
        files->WaitForRoot();
        ASSERT_FALSE(files->IsBusy());
        // More than a check: the lookup opens the way down to the folder and leaves it selected,
        // and RefreshList then lists the selected folder. Leaving this line out would leave the
        // list on another folder.
        ASSERT_NE(files->FindTreeNode(BPath::FromFileSystemPath(sounds, true)), nullptr);
        files->RefreshList();
        list = files->GetList();
        ASSERT_NE(list, nullptr);
    }

    // The main frame built and the database tab shown.
    void ShowDatabaseTab(BrowserViewDatabase*& view)
    {
        // The view comes back through the reference, since the assertions need a void function. On
        // failure the caller's pointer may still be null, so callers wrap this call in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(manager->BuildMainFrame());
        container = dynamic_cast<BrowserContainerForm*>(manager->GetBrowserContainer());
        ASSERT_NE(container, nullptr);
        // The database view is built when its tab is first shown, so the tab has to be selected
        // before the view is asked for.
        container->SelectView(BrowserContainerForm::kDatabase);
        view = dynamic_cast<BrowserViewDatabase*>(container->GetViewControl(BrowserContainerForm::kDatabase)->GetView());
        ASSERT_NE(view, nullptr);
    }

    // Searches column 1 for the exact text shown and returns -1 when there is no such row. Row
    // numbers change when the list is filled again, so the tests look a row up anew before each
    // use.
    int32_t RowOf(const std::string& name) const
    {
        for (int32_t row = 0; row < list->getRowCount(); ++row)
            if (list->getCellText(row, 1) == name) return row;
        return -1;
    }

    // Presses and releases on the row's name cell, through the list's event path.
    void Press(int32_t row, std::initializer_list<int32_t> clicks)
    {
        // Measured once before the first event, because a press may already change the list. The
        // point aimed at lies 3 pixels inside the left edge of the name cell and halfway down the
        // row.
        const OV::GP::Rect cell = list->getCellScreenRect(row, 1);
        for (const int32_t click : clicks) {
            OV::UIA::MouseButtonRecord mouse{cell.left + 3, (cell.top + cell.bottom) / 2, 0, OV::UIA::kLeftButton,
                                             click};
            list->handleEvent(OV::UIA::WindowEvent::kMouseButton, &mouse, 0);
        }
    }
    void Click(int32_t row) { Press(row, {OV::UIA::kButtonDown, OV::UIA::kButtonUp}); }
    // The second press of a double click arrives as its own kind of event and not as another
    // button-down. A full double click is thus down, up, double click, up, and the list sees a
    // complete single click first.
    void DoubleClick(int32_t row)
    {
        Press(row, {OV::UIA::kButtonDown, OV::UIA::kButtonUp, OV::UIA::kDoubleClick, OV::UIA::kButtonUp});
    }

    // Declared first, so it is constructed before the other members and destroyed after them.
    // SetUp reads HOME while it exists, and the deletion test reads XDG_DATA_HOME.
    FolderTestEnvironment environment;
    fs::path sounds;
    std::vector<std::string> messages;
    std::unique_ptr<BInstrument> engine;
    // Stands before manager, which keeps a pointer to it: members are destroyed in reverse order,
    // so the manager goes first.
    OV::VUX::ResourceManager resources;
    std::unique_ptr<TessaroFormManager> manager;
    // These three are filled by OpenFiles and not owned here. They point into the forms and must
    // not be used after removeAllForms.
    BrowserContainerForm* container = nullptr;
    BrowserViewFileBase* files = nullptr;
    FileList* list = nullptr;
};

TEST_F(BrowserFrameTest, TheStoredViewIsClampedAndTabsWidenByOneFactor)
{
    // 7 lies beyond the last tab. The frame must neither fail nor show nothing, but fall back to
    // the last view.
    BAppSettings::Get().lastBrowserView = 7;
    ASSERT_TRUE(manager->BuildMainFrame());
    container = dynamic_cast<BrowserContainerForm*>(manager->GetBrowserContainer());
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->GetSelectedView(), BrowserContainerForm::kAutomation);
    // Goes over every tab, so that a second switch left on would be noticed as well.
    for (int32_t i = 0; i < BrowserContainerForm::kViewCount; ++i)
        EXPECT_EQ(container->GetTabSwitch(i)->getState(), i == BrowserContainerForm::kAutomation ? 1 : 0) << i;

    container->setSize({326, 536});
    // The left edge at the narrow width is remembered, because the first tab has to stay there
    // when the frame gets wider.
    const int32_t left = container->GetTabSwitch(0)->getRect().left;
    container->setSize({652, 536});
    int32_t previousRight = -1;
    for (int32_t i = 0; i < BrowserContainerForm::kViewCount; ++i) {
        const OV::GP::Rect rect = container->GetTabSwitch(i)->getRect();
        // The right edge belongs to the tab, so the next one starts one pixel after it: no gap and
        // no overlap, even though each width is rounded on its own.
        if (i == 0) EXPECT_EQ(rect.left, left);
        else EXPECT_EQ(rect.left, previousRight + 1);
        previousRight = rect.right;
    }
    EXPECT_EQ(previousRight, 652 - 3);
    // Each tab grew by (652 - 13) / (326 - 13), rounded per tab.
    EXPECT_NEAR(container->GetTabSwitch(1)->getRect().width(), 62 * 639.0 / 313.0, 2.0);
    container->setSize({326, 0});

    // A tab click selects its view and activates it once.
    auto* files = container->GetTabSwitch(BrowserContainerForm::kFiles);
    EXPECT_TRUE(container->onControlEvent(files->getId(), OV::VUX::ControlNotice::kValueChanged, nullptr));
    EXPECT_EQ(container->GetSelectedView(), BrowserContainerForm::kFiles);
    // The click is also written to the settings, so that the next start opens the same tab.
    EXPECT_EQ(BAppSettings::Get().lastBrowserView, 1);
    EXPECT_TRUE(container->IsActivated(BrowserContainerForm::kFiles));
    // A notice the container does not handle is returned as not taken, so the caller can pass it
    // on.
    EXPECT_FALSE(container->onControlEvent(files->getId(), 100004, nullptr));
}

TEST_F(BrowserFrameTest, StoredSeparatorsOutsideTheRangeGoToThirtyAndSixtyPercent)
{
    OpenFiles();
    auto* view = static_cast<BrowserView*>(files);
    // The settings hold percentages of the view's height, here 500 pixels, and the two are judged
    // separately. 0 and 100 are out of range for the first, which goes to 30 percent = 150 while
    // the second stays at 80 percent = 400. A second of 52 lies too close to 50, and 99 too far
    // down; both go to 60 percent = 300. 40 and 70 are kept.
    const struct {
        int32_t first;
        int32_t second;
        int32_t top1;
        int32_t top2;
    } cases[] = {{0, 80, 150, 400}, {100, 80, 150, 400}, {50, 52, 250, 300}, {50, 99, 250, 300}, {40, 70, 200, 350}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        BAppSettings::Get().browserViewFiles_Sep1PosY = c.first;
        BAppSettings::Get().browserViewFiles_Sep2PosY = c.second;
        // The qualified call runs the base class's setSize and passes by any override, so
        // RestoreSeparators alone places the separators.
        view->Module::setSize({323, 500});
        view->RestoreSeparators();
        EXPECT_EQ(view->GetSeparator1()->getRect().top, c.top1);
        EXPECT_EQ(view->GetSeparator2()->getRect().top, c.top2);
    }
    // Works on the last case of the table, whose values were within range: 200 / 500 and 350 / 500
    // give 40 and 70 again. Adding another case at the end changes what is expected here.
    view->SaveSeparators();
    EXPECT_EQ(BAppSettings::Get().browserViewFiles_Sep1PosY, 40);
    EXPECT_EQ(BAppSettings::Get().browserViewFiles_Sep2PosY, 70);
}

TEST_F(BrowserFrameTest, DoubleClicksLoadInstrumentsIntoTheFirstFreeSlotOfThePage)
{
    // The files have to exist before OpenFiles, which reads the folder once.
    WriteInstrument("Piano");
    sample_signals::WriteWav(sounds / "tone.wav", sample_signals::MakeSignal(4410), 44100);
    OpenFiles();
    ASSERT_EQ(list->getCellText(0, 1), "..");
    const int32_t piano = RowOf("Piano.qzi");
    ASSERT_GE(piano, 0);
    EXPECT_EQ(files->GetRowData(piano)->kind, BrowserKind::kInstrument);

    DoubleClick(piano);
    EXPECT_EQ(NameIn(0), "Piano");
    // The same file may be loaded twice; the second load takes the next free slot instead of
    // replacing the first.
    DoubleClick(RowOf("Piano.qzi"));
    EXPECT_EQ(NameIn(1), "Piano");

    // With the setting off a sample row does nothing.
    BAppSettings::Get().doubleClickOnSampleCreatesInstrument = false;
    DoubleClick(RowOf("tone.wav"));
    EXPECT_TRUE(NameIn(2).empty());
    BAppSettings::Get().doubleClickOnSampleCreatesInstrument = true;
    DoubleClick(RowOf("tone.wav"));
    // Asks for the program and not for its name, since the name of an instrument made from a
    // sample is not what is tested here.
    EXPECT_NE(engine->GetProgram(2 * BBank::kProgramsPerSlot), nullptr);

    // A file gone since the listing loads nothing and says so.
    fs::remove(sounds / "Piano.qzi");
    messages.clear();
    DoubleClick(RowOf("Piano.qzi"));
    EXPECT_EQ(engine->GetProgram(3 * BBank::kProgramsPerSlot), nullptr);
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(messages.back().find("File not found"), std::string::npos);
}

// A click on a row shows its file in the info bar: a sample's format and
// size from its header, an instrument's kind, tool, library, counts and
// sample size from its patch header, and "nothing selected" for the ".."
// row.
TEST_F(BrowserFrameTest, TheInfoBarSaysNothingIsSelectedOnceTheFilesViewStarts)
{
    // Whichever tab is shown first, the files view starts with the frame.
    for (const int32_t view : {1, 0}) {
        // Set before the frame is built, because the stored view decides which tab it opens with.
        // The second round starts with a different tab and expects the same info bar.
        BAppSettings::Get().lastBrowserView = view;
        ASSERT_TRUE(manager->BuildMainFrame());
        InfoBar* bar = manager->GetInfoBar();
        ASSERT_NE(bar, nullptr);
        ASSERT_NE(bar->GetFileInfo(), nullptr);
        EXPECT_EQ(bar->GetFileInfo()->GetTitle(), "nothing selected") << view;
        for (size_t i = 0; i < InfoBarFileInfo::kLineIds.size(); ++i) EXPECT_EQ(bar->GetFileInfo()->GetLine(i), "");
        ASSERT_NE(bar->GetIcon(), nullptr);
        EXPECT_EQ(bar->GetIcon()->getPictureId(), uint32_t(InfoBar::kNothingPicture)) << view;
        // The forms go before their manager is replaced. The assignment constructs the new manager
        // before it destroys the old one, so for a moment both exist; the new one needs the engine
        // and resources set again as in SetUp.
        manager->removeAllForms();
        manager = std::make_unique<TessaroFormManager>();
        manager->SetEngine(engine.get());
        manager->SetFrameResources(&resources);
    }
}

TEST_F(BrowserFrameTest, AClickedFileShowsItsInformationInTheInfoBar)
{
    WriteInstrument("Piano");
    WriteLoopWav(sounds / "short.wav", 11025, 0);
    WriteLoopWav(sounds / "long.wav", 88200, 0);
    // The two samples lie in the first group, and two empty groups are added to it, which is where
    // the expected 3 groups and 2 zones come from.
    WriteSampledInstrument("Drums", {sounds / "short.wav", sounds / "long.wav"}, 2);
    OpenFiles();
    InfoBar* bar = manager->GetInfoBar();
    ASSERT_NE(bar, nullptr);
    InfoBarFileInfo* info = bar->GetFileInfo();
    ASSERT_NE(info, nullptr);
    ASSERT_NE(bar->GetIcon(), nullptr);
    // The assertion returns from the lambda when the row is missing, so no event is sent to row
    // -1. The test itself goes on and fails on the lines it compares.
    const auto click = [&](const std::string& name) {
        const int32_t row = RowOf(name);
        ASSERT_GE(row, 0) << name;
        Click(row);
    };
    const auto lines = [&] { return rack_test::InfoBarLines(*info); };
    // How the numbers come about: 11025 / 44100 s is 250.0 ms, and 44 + 22050 = 22094 bytes / 1024
    // is 21.58 kB. 88200 frames last 2.00 s, in seconds because the length reaches one, and take
    // 176444 bytes or 172.31 kB. Together that is 198538 bytes or 193.88 kB.
    struct Case {
        const char* row;
        std::vector<std::string> lines;
        uint32_t picture;
    };
    // Mono 16-bit at 44100 Hz: 44 header bytes and two per frame.
    const Case cases[] = {
        {"short.wav",
         {"short.wav", "Channels: 1", "Sample Rate: 44100", "Bit Resolution: 16", "Length: 250.0ms",
          "File Size: 21.58 kB", ""},
         uint32_t(InfoBar::kSamplePicture)},
        {"long.wav",
         {"long.wav", "Channels: 1", "Sample Rate: 44100", "Bit Resolution: 16", "Length: 2.00s",
          "File Size: 172.31 kB", ""},
         uint32_t(InfoBar::kSamplePicture)},
        // The default instrument: one group without zones or samples.
        {"Piano.qzi",
         {"Piano.qzi", "Format: Instrument", "Total Sample Size: 0", "Library: none",
          "Created By: Tessaro V6.6.0.139", "Num Groups: 1", "Num Zones: ???"},
         uint32_t(InstrumentIconPicture(kNewInstrumentIconIndex))},
        // Both samples once each (22,094 and 176,444 bytes).
        {"Drums.qzi",
         {"Drums.qzi", "Format: Instrument", "Total Sample Size: 193.88 kB", "Library: none",
          "Created By: Tessaro V6.6.0.139", "Num Groups: 3", "Num Zones: 2"},
         uint32_t(InstrumentIconPicture(kNewInstrumentIconIndex))},
        {"..", {"nothing selected", "", "", "", "", "", ""}, uint32_t(InfoBar::kNothingPicture)},
    };
    // The order matters for the last case: the ".." row is clicked while a file's details are
    // showing, so it proves that they are cleared and not merely absent.
    for (const Case& c : cases) {
        click(c.row);
        EXPECT_EQ(lines(), c.lines) << c.row;
        EXPECT_EQ(bar->GetIcon()->getPictureId(), c.picture) << c.row;
    }

    // A file gone since the listing says so and keeps the icon of nothing.
    click("short.wav");
    fs::remove(sounds / "short.wav");
    // Moves the selection away, so that the click on short.wav afterwards is a new selection and
    // its file is read again.
    click("long.wav");
    click("short.wav");
    EXPECT_EQ(info->GetTitle(), "file access error");
    EXPECT_EQ(bar->GetIcon()->getPictureId(), uint32_t(InfoBar::kNothingPicture));

    // An instrument's kind carries its icon index from 1000 on; kinds 3 to
    // 999 keep the icon shown.
    const std::pair<int32_t, uint32_t> kinds[] = {{1000, 670}, {1001, 672}, {1027, 698}, {1028, 762}, {1029, 670},
                                                  {1057, 670}, {1058, 670}, {500, 670},  {1, 127},    {2, 146},
                                                  {0, 147},    {999, 147}};
    // The order is part of the test, since some kinds leave the picture as it was. 500 follows
    // 1058 and keeps 670, and 999 follows 0 and keeps 147. Of the icon indexes tried, 1 and 27
    // give 671 plus the index, 28 gives 762, and 0, 29, 57 and 58 give 670.
    for (const auto& [kind, picture] : kinds) {
        bar->SetIcon(kind);
        EXPECT_EQ(bar->GetIcon()->getPictureId(), picture) << kind;
    }
}

// The files list's tempo column: a loop's own tempo, and a slice grid's once
// the WAV it refers to lies beside it (a grid showed none before).
TEST_F(BrowserFrameTest, TheTempoColumnShowsTheTempoOfLoopsAndSliceGrids)
{
    WriteLoopWav(sounds / "loop.wav", 44100, 2);
    WriteLoopWav(sounds / "beat.wav", 88200, 0);
    ZeroXGridTestFile grid;
    grid.tempo = 93.5;
    std::ofstream(sounds / "beat.zgr", std::ios::binary) << grid.Bytes();
    // The second grid differs from the first in nothing but the WAV it names, so its empty tempo
    // cell can only come from the missing file.
    grid.wavPath = "gone.wav";
    std::ofstream(sounds / "lost.zgr", std::ios::binary) << grid.Bytes();
    OpenFiles();
    const std::pair<const char*, const char*> cells[] = {
        {"loop.wav", "120.00"}, {"beat.zgr", "93.50"}, {"lost.zgr", ""}, {"beat.wav", ""}};
    // beat.wav has no tempo of its own and stays empty, although the grid beside it has one: the
    // grid takes nothing to the WAV. For loop.wav 2 beats in 44100 frames give 120.00.
    for (const auto& [name, tempo] : cells) {
        const int32_t row = RowOf(name);
        ASSERT_GE(row, 0) << name;
        EXPECT_EQ(list->getCellText(row, 3), tempo) << name;
    }
}

// A compressed sample shows its format like a WAV does, and so does a WAV
// inside a library container opened in the list.
TEST_F(BrowserFrameTest, ACompressedSampleAndOneInsideAContainerShowTheirFormat)
{
    {
        // The block ends before the folder is opened, so the file object and the writer are gone
        // by the time the view reads pad.qcw. 22050 frames at 48000 Hz last 459.4 ms, the length
        // expected below.
        VectorSampleSource half;
        half.frames = 22050;
        half.rate = 48000;
        half.bits = 24;
        half.channels.assign(2, std::vector<float>(size_t(half.frames)));
        for (size_t f = 0; f < size_t(half.frames); ++f)
            half.channels[0][f] = half.channels[1][f] = float(0.3 * std::sin(0.01 * double(f)));
        BFile file;
        ASSERT_EQ(file.Open(BPath::FromFileSystemPath(sounds / "pad.qcw"), true, true, BFileBase::kAnyType, nullptr,
                            nullptr),
                  0);
        BCompressedSampleWriter writer;
        // The source is prepared first and written afterwards; both calls return 0 on success.
        ASSERT_EQ(writer.Prepare(half), 0);
        ASSERT_EQ(writer.Write(file), 0);
    }
    WriteLoopWav(sounds / "kick.wav", 11025, 0);
    BMonolithWriter container;
    ASSERT_NE(container.Root().AddItem(BMonolith::kKindSample, "kick.wav", (sounds / "kick.wav").string(),
                                       BMonolith::kRecordWav),
              nullptr);
    ASSERT_EQ(container.Write((sounds / "lib.qzx").string(), nullptr, 0), BMonolithWriter::kOk);
    // With the source deleted, the row, its details and the sample played later can come from the
    // container and from nowhere else.
    fs::remove(sounds / "kick.wav");
    OpenFiles();
    InfoBar* bar = manager->GetInfoBar();
    ASSERT_NE(bar, nullptr);
    InfoBarFileInfo* info = bar->GetFileInfo();
    ASSERT_NE(info, nullptr);
    const auto lines = [&] { return rack_test::InfoBarLines(*info); };

    ASSERT_GE(RowOf("pad.qcw"), 0);
    Click(RowOf("pad.qcw"));
    std::vector<std::string> shown = lines();
    // Asserted rather than expected, because the lines below reach up to index 5.
    ASSERT_EQ(shown.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 5),
              (std::vector<std::string>{"pad.qcw", "Channels: 2", "Sample Rate: 48000", "Bit Resolution: 24",
                                        "Length: 459.4ms"}));
    // The compressed length depends on the codec, so just the label is compared here and not the
    // number.
    EXPECT_EQ(shown[5].rfind("File Size: ", 0), 0u) << shown[5];
    EXPECT_EQ(bar->GetIcon()->getPictureId(), uint32_t(InfoBar::kSamplePicture));

    ASSERT_GE(RowOf("lib.qzx"), 0);
    DoubleClick(RowOf("lib.qzx"));
    // Opening a folder row takes effect at the view's next tick. No event loop runs in the test,
    // so the tick is sent by hand before the new rows are looked up.
    files->onEvent(OV::VUX::ToolkitEvent::kTick, nullptr, 0);
    ASSERT_GE(RowOf("kick.wav"), 0);
    Click(RowOf("kick.wav"));
    EXPECT_EQ(lines(), (std::vector<std::string>{"kick.wav", "Channels: 1", "Sample Rate: 44100", "Bit Resolution: 16",
                                                 "Length: 250.0ms", "File Size: 21.58 kB", ""}));
    EXPECT_EQ(files->GetRowData(RowOf("kick.wav"))->kind, BrowserKind::kWav);

    // A double click makes an instrument playing the item from the container.
    DoubleClick(RowOf("kick.wav"));
    BProgram* program = engine->GetProgram(0);
    ASSERT_NE(program, nullptr);
    ASSERT_EQ(program->GetZoneCount(), 1);
    ASSERT_NE(program->GetZone(0)->GetSample(), nullptr);
    const BPath& played = program->GetZone(0)->GetSample()->path;
    // The sample's path leads into the container, so the instrument plays the item from there and
    // not from an unpacked copy.
    EXPECT_EQ(played.GetType(), BPath::kTypeMonolith);
    EXPECT_EQ(played.GetContainerFilePath().ToFileSystemPath(), sounds / "lib.qzx");
    EXPECT_EQ(program->GetZone(0)->GetSample()->info.frameCount, 11025);
}

// Rows of a library container: "Open containing folder" asks the file
// manager to show the container file in its folder (for the container's own
// row and for an item inside it), a folder's row opens that folder;
// "Delete file(s) physically" leaves the container whole and says why.
TEST_F(BrowserFrameTest, ContainerRowsShowTheContainerFileInItsFolderAndAreNotDeleted)
{
    fs::create_directories(sounds / "Libs");
    WriteLoopWav(sounds / "kick.wav", 11025, 0);
    BMonolithWriter container;
    ASSERT_NE(container.Root().AddItem(BMonolith::kKindSample, "kick.wav", (sounds / "kick.wav").string(),
                                       BMonolith::kRecordWav),
              nullptr);
    ASSERT_EQ(container.Write((sounds / "Libs" / "lib.qzx").string(), nullptr, 0), BMonolithWriter::kOk);
    fs::remove(sounds / "kick.wav");
    // Compared again at the end, to show that the deletion attempt left the container at its full
    // length.
    const uint64_t size = fs::file_size(sounds / "Libs" / "lib.qzx");
    OpenFiles();
    {
        // Lives in a block of its own, so that it is gone before the next recorder is set up for
        // the container rows.
        testing_support::RecordingOpener opener;
        // selectRow as called here adds to the selection, so the old selection is cleared first.
        // Otherwise the command would act on earlier rows as well.
        list->deselectAll(false);
        list->selectRow(RowOf("Libs"), true, false);
        files->OpenContainingFolders();
        EXPECT_EQ(opener.arguments(), (sounds / "Libs").string() + "/\n");
    }
    DoubleClick(RowOf("Libs"));
    files->onEvent(OV::VUX::ToolkitEvent::kTick, nullptr, 0);
    ASSERT_GE(RowOf("lib.qzx"), 0);
    const auto shownItem = [&](const std::string& row) {
        // Records the call to the desktop's file manager instead of making it. With a container
        // the service is asked to show a file, which opening a plain folder cannot do.
        testing_support::RecordingOpener bus("dbus-send", 0);
        list->deselectAll(false);
        list->selectRow(RowOf(row), true, false);
        files->OpenContainingFolders();
        const std::string arguments = bus.arguments();
        EXPECT_NE(arguments.find("org.freedesktop.FileManager1.ShowItems\n"), std::string::npos) << arguments;
        // The end of the recorded call: the container's file, then an empty string as the last
        // argument. The part before it holds the test's temporary folder, which differs from run
        // to run.
        const std::string item = "/Libs/lib.qzx\nstring:\n";
        // The minimum keeps the start position from running below zero when the recorded text is
        // shorter than the ending, so that a failure shows the texts instead of throwing.
        EXPECT_EQ(arguments.substr(arguments.size() - std::min(arguments.size(), item.size())), item) << row;
    };
    shownItem("lib.qzx");

    DoubleClick(RowOf("lib.qzx"));
    files->onEvent(OV::VUX::ToolkitEvent::kTick, nullptr, 0);
    ASSERT_GE(RowOf("kick.wav"), 0);
    // The row is an item inside the container, yet the file manager is shown the same container
    // file as for the container's own row.
    shownItem("kick.wav");

    OV::GP::setMessageBoxHandler([this](std::string_view text, int32_t, int32_t, int32_t, const char*) {
        messages.emplace_back(text);
        return int32_t{OV::GP::kButtonOK};
    });
    list->deselectAll(false);
    list->selectRow(RowOf("kick.wav"), true, false);
    files->DeleteSelectedFiles();
    // The question comes first and the refusal after it, so the check for deletable files runs
    // once the user has agreed.
    EXPECT_EQ(messages, (std::vector<std::string>{"Really delete all selected files?",
                                                  "You can only delete OV-Tessaro family files and samples!"}));
    EXPECT_EQ(fs::file_size(sounds / "Libs" / "lib.qzx"), size);
    EXPECT_GE(RowOf("kick.wav"), 0) << "the refresh keeps the container open";
}

// With automatic pre-listen on, a sample row clicked asks the preview bar to
// play it and the preview starts at the next tick; the same row again, or
// another with the switch off, asks nothing. (Heard in the window test of
// pre-listen.)
TEST_F(BrowserFrameTest, AutomaticPreListenFollowsTheSelectionATickLater)
{
    for (const char* name : {"one.wav", "two.wav"})
        sample_signals::WriteWav(sounds / name, sample_signals::MakeSignal(44100), 44100);
    BAppSettings::Get().browserAutoPreviewEnabled = true;
    OpenFiles();
    BrowserPreviewSubForm* preview = files->GetPreview();
    ASSERT_NE(preview, nullptr);
    const auto click = [&](const std::string& name) { Click(RowOf(name)); };
    // The tick goes straight to the preview bar, since that is where the request is kept until it
    // is carried out.
    const auto tick = [&] { preview->handleEvent(OV::VUX::ToolkitEvent::kTick, nullptr, 0); };

    click("one.wav");
    EXPECT_EQ(preview->GetRequest(), BrowserPreviewSubForm::kPlay);
    // A click leaves a request behind and starts nothing itself. The tick then starts the preview
    // and resets the request, which the next two checks confirm.
    EXPECT_TRUE(IsPreviewIdle(*engine)) << "not before the tick";
    tick();
    EXPECT_FALSE(IsPreviewIdle(*engine));
    EXPECT_EQ(preview->GetRequest(), BrowserPreviewSubForm::kNone);

    click("one.wav");
    EXPECT_EQ(preview->GetRequest(), BrowserPreviewSubForm::kNone) << "the same row again";
    // Switched off in the running view without rebuilding it: the next click reads the setting
    // again.
    BAppSettings::Get().browserAutoPreviewEnabled = false;
    click("two.wav");
    EXPECT_EQ(preview->GetRequest(), BrowserPreviewSubForm::kNone);
    EXPECT_EQ(preview->GetCurrentFile().ToFileSystemPath(), sounds / "two.wav") << "still the bar's file";
    // Ends the preview that the tick started, before TearDown takes the engine down.
    StopPreview(*engine, false);
}

// A file name that is no UTF-8 shows without its stray byte, and its row
// loads the file under its own bytes.
TEST_F(BrowserFrameTest, ARowWhoseNameIsNoUtf8LoadsTheFileByItsBytes)
{
    const BPath written = WriteInstrument("Organ");
    // The instrument is saved under a plain name and renamed afterwards. The stray byte sits in
    // the middle, so dropping it gives the shown name "Organ.qzi".
    const fs::path bytes = sounds / "Or\xffgan.qzi";
    fs::rename(written.ToFileSystemPath(), bytes);
    OpenFiles();
    const int32_t row = RowOf("Organ.qzi");
    ASSERT_GE(row, 0);
    DoubleClick(row);
    const BProgram* loaded = engine->GetProgram(0);
    ASSERT_NE(loaded, nullptr);
    // The loaded program keeps the path with its original bytes. A path rebuilt from the shown
    // text would name a file that does not exist.
    EXPECT_EQ(loaded->filePath.ToFileSystemPath(), bytes);
}

TEST_F(BrowserFrameTest, AFullPageSaysSoAndLoadsNothing)
{
    const BPath piano = WriteInstrument("Piano");
    OpenFiles();
    // Fills slots 0 to 15, the 16 slots of the first page, through the engine, so that no messages
    // from the browser are involved.
    for (int32_t slot = 0; slot < 16; ++slot)
        ASSERT_EQ(engine->LoadInstrument(slot * BBank::kProgramsPerSlot, 0, piano, 1), 0);
    messages.clear();
    DoubleClick(RowOf("Piano.qzi"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages.front(), "no free instrument slots available!");
    // Slot 16 is the first of the next page. It is free, but a double click looks for room on the
    // current page alone.
    EXPECT_EQ(engine->GetProgram(16 * BBank::kProgramsPerSlot), nullptr);
}

// A snapshot row double-clicked after its instrument moved deeper below the
// folder it was saved from: the instrument is found there, loaded into the
// first free slot and the snapshot applied. Moved beside that folder, it is
// not looked for, and nothing loads.
TEST_F(BrowserFrameTest, ASnapshotWhoseInstrumentMovedBelowItsFolderLoadsIt)
{
    fs::create_directories(sounds / "Keys");
    const BPath piano = BPath::FromFileSystemPath(sounds / "Keys" / "Piano.qzi");
    {
        const BPath written = WriteInstrument("Piano");
        // Moved before it is loaded, so that the snapshot saved below refers to the instrument in
        // Keys.
        fs::rename(written.ToFileSystemPath(), piano.ToFileSystemPath());
    }
    ASSERT_EQ(engine->LoadInstrument(0, 0, piano, 1), 0);
    const BPath snapshot = BPath::FromFileSystemPath(sounds / "Bright.qzsn");
    ASSERT_EQ(SaveSnapshot(*engine, snapshot, 0), 0);
    // Frees slot 0 again, so the double click has to load the instrument and cannot find it
    // already there.
    engine->ClearSlot(0);
    fs::create_directories(sounds / "Keys" / "Grand" / "Old");
    // Two levels deeper than the folder the snapshot knows, so a look at the old folder's direct
    // content would not be enough.
    fs::rename(sounds / "Keys" / "Piano.qzi", sounds / "Keys" / "Grand" / "Old" / "Piano.qzi");
    OpenFiles();

    DoubleClick(RowOf("Bright.qzsn"));
    BProgram* loaded = engine->GetProgram(0);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->name, "Piano");
    EXPECT_EQ(loaded->filePath.ToFileSystemPath(), sounds / "Keys" / "Grand" / "Old" / "Piano.qzi");
    // The program remembers the snapshot it was given, which shows that the snapshot was applied
    // and not just its instrument loaded.
    EXPECT_EQ(loaded->GetSnapshot().path, snapshot);

    engine->ClearSlot(0);
    fs::create_directories(sounds / "Elsewhere");
    // Elsewhere lies beside Keys and not below it, which is outside the part that is searched.
    fs::rename(sounds / "Keys" / "Grand" / "Old" / "Piano.qzi", sounds / "Elsewhere" / "Piano.qzi");
    DoubleClick(RowOf("Bright.qzsn"));
    EXPECT_EQ(engine->GetProgram(0), nullptr);
}

// A damaged instrument double-clicked beside a loaded one: the engine's
// message, nothing in the free slot, the loaded instrument kept.
TEST_F(BrowserFrameTest, ADamagedInstrumentRowSaysSoAndLeavesTheRackAsItWas)
{
    const BPath piano = WriteInstrument("Piano");
    Touch(sounds / "Broken.qzi", std::string(300, '\x5a'));
    ASSERT_EQ(engine->LoadInstrument(0, 0, piano, 1), 0);
    OpenFiles();
    // Drops whatever was reported before the double click, so that the check below sees just the
    // message of the damaged file.
    messages.clear();
    DoubleClick(RowOf("Broken.qzi"));
    EXPECT_FALSE(messages.empty());
    // Slot 1 would have been the target, since slot 0 holds the piano. A failed load must not
    // leave a half-made program there.
    EXPECT_EQ(engine->GetProgram(BBank::kProgramsPerSlot), nullptr);
    EXPECT_EQ(NameIn(0), "Piano");
}

TEST_F(BrowserFrameTest, TheDragPayloadHoldsCopiesOfTheSelectedRowsWithTheirKinds)
{
    // One character of content is enough: a drag carries paths and kinds and does not open the
    // files.
    Touch(sounds / "Lead.qzi");
    Touch(sounds / "Live.qzm");
    OpenFiles();
    // Only "..": no drag.
    list->selectRow(0, true, false);
    EXPECT_FALSE(files->StartDrag());
    // The ".." row is still selected from the step before, and the payload expected below has two
    // items all the same. The parent row is thus left out of a drag and not a reason to refuse it.
    for (const char* name : {"Lead.qzi", "Live.qzm"}) list->selectRow(RowOf(name), true, false);
    EXPECT_TRUE(files->StartDrag());
    // A shared pointer keeps the payload alive independently of the list, as a drop may come after
    // the rows have changed.
    const std::shared_ptr<BrowserListDropData> payload = files->GetDropData();
    ASSERT_NE(payload, nullptr);
    ASSERT_EQ(payload->items.size(), 2u);
    EXPECT_EQ(payload->items[0].kind, 17);
    EXPECT_EQ(payload->items[1].kind, 51);
    EXPECT_EQ(payload->source, BrowserListDropData::kSourceBrowserList);
    EXPECT_EQ(payload->FormatTag(), payload->formatTag);
    // The rows go with a full refresh; the payload's paths stay.
    files->FullRefresh();
    EXPECT_EQ(payload->items[0].path.ToFileSystemPath(), sounds / "Lead.qzi");
    EXPECT_EQ(payload->items[1].path.GetExtension(true), "QZM");
    // A second drag reuses the payload with a fresh list.
    list->deselectAll(false);
    list->selectRow(RowOf("Live.qzm"), true, false);
    EXPECT_TRUE(files->StartDrag());
    // The same payload object with other items: anyone still holding the pointer from the first
    // drag sees the new rows after the second one starts.
    EXPECT_EQ(files->GetDropData(), payload);
    EXPECT_EQ(payload->items.size(), 1u);
}

TEST_F(BrowserFrameTest, AFullRefreshKeepsExpansionSelectionAndTheListsScrollWherePathsRemain)
{
    fs::create_directories(sounds / "Kits" / "Acoustic");
    Touch(sounds / "Kits" / "Acoustic" / "Kick.qzi");
    // More rows than the list shows, so that it can be scrolled.
    for (int i = 0; i < 60; ++i) Touch(sounds / "Kits" / "Acoustic" / ("tom" + std::to_string(100 + i) + ".wav"));
    OpenFiles();
    OV::VUX::TreeNode* acoustic = files->FindTreeNode(BPath::FromFileSystemPath(sounds / "Kits" / "Acoustic", true));
    ASSERT_NE(acoustic, nullptr);
    files->RefreshList();
    list->selectRow(RowOf("Kick.qzi"), true, false);
    // Scroll offsets run negative as the content moves up, so five lines down is -5 times the line
    // step.
    list->setScrollPosition({0, -5 * list->getVerticalLineStep()}, true);
    const OV::GP::Point scrolled = list->getScrollOffset();
    // Makes sure the list has really moved. With an offset of 0 the comparison after the refresh
    // would prove nothing.
    ASSERT_NE(scrolled.y, 0);
    files->FullRefresh();
    EXPECT_EQ(list->getScrollOffset().y, scrolled.y);
    FileTree* tree = files->GetTree();
    // Fetched anew from the tree. The refresh reads the tree again, so a node pointer from before
    // must not be used after it.
    OV::VUX::TreeNode* selected = tree->getFirstSelected();
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->name, "Acoustic");
    EXPECT_EQ(selected->parent->expanded, 1);
    const int32_t kick = RowOf("Kick.qzi");
    ASSERT_GE(kick, 0);
    EXPECT_TRUE(list->isRowSelected(kick));
}

// A volume that comes or goes reads the tree again, as the refresh button
// does: a folder made since shows below the open one.
TEST_F(BrowserFrameTest, AVolumeChangeReadsTheTreeAgainKeepingWhatWasOpen)
{
    // Runs from before the view is built until the end of the test, where stopVolumeList ends it.
    ASSERT_TRUE(OV::GP::startVolumeList());
    fs::create_directories(sounds / "Kits");
    OpenFiles();
    // The folder opened as a click on its icon opens it.
    OV::VUX::TreeNode* folder = files->FindTreeNode(BPath::FromFileSystemPath(sounds, true));
    ASSERT_NE(folder, nullptr);
    // The children are read first and the node is opened afterwards, in the order a click on its
    // icon follows.
    files->PopulateNode(folder);
    files->GetTree()->expandNode(folder);
    // Looks the folder up by path on each call instead of keeping the node, because the volume
    // change reads the tree again. If the folder is missing, the result is an empty list and the
    // comparison fails without a null access.
    const auto childNames = [&] {
        std::vector<std::string> names;
        if (OV::VUX::TreeNode* node = files->FindTreeNode(BPath::FromFileSystemPath(sounds, true)))
            for (const OV::VUX::TreeNode* child : node->children) names.push_back(child->name);
        return names;
    };
    EXPECT_EQ(childNames(), std::vector<std::string>{"Kits"});
    fs::create_directories(sounds / "Loops");
    // Making the folder has shown nothing so far; this notice does. The names are checked directly
    // afterwards without waiting, so the tree has to be up to date when the call returns.
    OV::GP::onVolumeChanged(0, {"/", platform::kVolumeFixed});
    EXPECT_EQ(childNames(), (std::vector<std::string>{"Kits", "Loops"}));
    OV::GP::stopVolumeList();
}

TEST_F(BrowserFrameTest, ReleasingTheTabWithItsScanQueuedLeavesTheTreeEmpty)
{
    // OpenFiles cannot be used here because it waits for the tree. This test needs the moment in
    // which the scan has been asked for but its result has not been taken over.
    ASSERT_TRUE(manager->BuildMainFrame());
    container = dynamic_cast<BrowserContainerForm*>(manager->GetBrowserContainer());
    ASSERT_NE(container, nullptr);
    container->SelectView(BrowserContainerForm::kFiles);
    files = dynamic_cast<BrowserViewFileBase*>(container->GetViewControl(BrowserContainerForm::kFiles)->GetView());
    ASSERT_NE(files, nullptr);
    files->Activate();
    // The tab is given up while its scan is still on the way. The wait that follows must come to
    // an end even so, and the late result must not fill the tree.
    files->release();
    files->WaitForRoot();
    EXPECT_TRUE(files->GetTree()->getRoot()->children.empty());
}

TEST_F(BrowserFrameTest, TypedLettersFindARowEnterOpensItAndCtrlF3GoesToTheThirdQuickJump)
{
    WriteInstrument("Pad");
    WriteInstrument("Piano");
    fs::create_directories(sounds / "Kits");
    Touch(sounds / "Kits" / "Kick.qzi");
    // The slots count from 0, so index 2 is the third quick-jump, the one that Ctrl and F3 call
    // up.
    BAppSettings::Get().lastBrowserPathFiles[2] = (sounds / "Kits").string();
    OpenFiles();
    // Sends the key to the view and not to the list: the view passes it to the pane that has the
    // focus. The result tells whether somebody used the key.
    const auto key = [&](uint32_t code) {
        OV::UIA::KeyRecord record{code};
        return files->onEvent(OV::UIA::WindowEvent::kKeyDown, &record, 0);
    };
    // A click on the list gives it the keys.
    const OV::GP::Rect cell = list->getCellScreenRect(0, 1);
    OV::UIA::MouseButtonRecord press{cell.left + 3, (cell.top + cell.bottom) / 2, 0, OV::UIA::kLeftButton,
                                     OV::UIA::kButtonDown};
    list->handleEvent(OV::UIA::WindowEvent::kMouseButton, &press, 0);
    EXPECT_TRUE(key('p'));
    EXPECT_EQ(list->getCellText(list->getSelectedRow(), 1), "Pad.qzi");
    // Typed letters add up: "p" finds Pad.qzi, the first match, and with the "I" the search is for
    // "pi" and reaches Piano.qzi. Upper and lower case count the same.
    EXPECT_TRUE(key('I'));
    EXPECT_EQ(list->getCellText(list->getSelectedRow(), 1), "Piano.qzi");
    EXPECT_TRUE(key(OV::UIA::kKeyEnter));
    EXPECT_EQ(NameIn(0), "Piano");
    InfoBarFileInfo* info = manager->GetInfoBar() != nullptr ? manager->GetInfoBar()->GetFileInfo() : nullptr;
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->GetTitle(), "Piano.qzi");

    // The jump empties the list, so the info bar no longer shows the file.
    EXPECT_TRUE(key(OV::UIA::keyF(3) | OV::UIA::kKeyCtrl));
    EXPECT_EQ(BAppSettings::Get().idxLastBrowserPathFiles, 2);
    // Checked before the wait, so the info bar has to be cleared by the jump itself and not by the
    // arrival of the new folder's rows.
    EXPECT_EQ(info->GetTitle(), "nothing selected");
    EXPECT_EQ(manager->GetInfoBar()->GetIcon()->getPictureId(), uint32_t(InfoBar::kNothingPicture));
    files->WaitForRoot();
    EXPECT_EQ(info->GetTitle(), "nothing selected");
    OV::VUX::TreeNode* selected = files->GetTree()->getFirstSelected();
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->name, "Kits");
    // No refresh is called here: the jump fills the list on its own once the tree is read.
    EXPECT_GE(RowOf("Kick.qzi"), 0);
}

TEST_F(BrowserFrameTest, ListKeysMoveTheSelectionAndTabGoesBetweenTreeAndList)
{
    for (const char* name : {"a.wav", "b.wav", "c.wav", "d.wav", "e.wav"})
        sample_signals::WriteWav(sounds / name, sample_signals::MakeSignal(441), 44100);
    OpenFiles();
    const int32_t last = list->getRowCount() - 1;
    // Five files and the ".." row make six rows, so the last index is 5. The steps below count on
    // it.
    ASSERT_EQ(last, 5);
    const auto key = [&](uint32_t code) {
        OV::UIA::KeyRecord record{code};
        return files->onEvent(OV::UIA::WindowEvent::kKeyDown, &record, 0);
    };
    const OV::GP::Rect cell = list->getCellScreenRect(2, 1);
    OV::UIA::MouseButtonRecord press{cell.left + 3, (cell.top + cell.bottom) / 2, 0, OV::UIA::kLeftButton,
                                     OV::UIA::kButtonDown};
    list->handleEvent(OV::UIA::WindowEvent::kMouseButton, &press, 0);
    ASSERT_EQ(list->getSelectedRow(), 2);
    // The steps form a chain, each starting from the row the one before left. At the ends, Up and
    // Down stay where they are instead of wrapping round. One page covers the whole short list, so
    // Page Down goes from the first row to the last.
    const struct {
        uint32_t key;
        int32_t row;
    } steps[] = {{OV::UIA::kKeyDown, 3},     {OV::UIA::kKeyEnd, last},   {OV::UIA::kKeyDown, last},
                 {OV::UIA::kKeyUp, last - 1}, {OV::UIA::kKeyHome, 0},     {OV::UIA::kKeyUp, 0},
                 {OV::UIA::kKeyPageDown, last}, {OV::UIA::kKeyPageUp, 0}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.key);
        EXPECT_TRUE(key(step.key));
        EXPECT_EQ(list->getSelectedRow(), step.row);
        EXPECT_EQ(list->getSelectedRowCount(), 1);
    }
    EXPECT_TRUE(key(OV::UIA::kKeyTab));
    EXPECT_EQ(files->GetFocusedPane(), static_cast<OV::VUX::Control*>(files->GetTree()));
    // Without a selection, the Tab key coming back from the tree has to choose a row itself, and
    // it takes the first one.
    list->deselectAll(false);
    EXPECT_TRUE(key(OV::UIA::kKeyTab));
    EXPECT_EQ(files->GetFocusedPane(), static_cast<OV::VUX::Control*>(list));
    EXPECT_EQ(list->getSelectedRow(), 0);
    // Several rows selected: Up and Down leave them.
    list->selectRow(1, true, false);
    list->selectRow(2, true, false);
    EXPECT_TRUE(key(OV::UIA::kKeyDown));
    EXPECT_EQ(list->getSelectedRowCount(), 3);
}

TEST_F(BrowserFrameTest, DeletingASampleAndAMultiTrashesTheSampleAndSaysWhyTheMultiStays)
{
    sample_signals::WriteWav(sounds / "tone.wav", sample_signals::MakeSignal(441), 44100);
    std::ofstream(sounds / "Set.qzm") << "multi";
    OpenFiles();
    // Replaces the selection by the rows named. The names are looked up at each call, since a
    // deletion changes the row numbers.
    const auto selectOnly = [&](std::vector<std::string> names) {
        list->deselectAll(false);
        for (const std::string& name : names) list->selectRow(RowOf(name), true, false);
    };
    EXPECT_FALSE(files->ShowContextMenu({20, 20}));
    ASSERT_NE(files->GetContextMenu(), nullptr);
    EXPECT_EQ(files->GetContextMenu()->getMenu().entryCount({}), 2);

    // Cancel keeps everything.
    selectOnly({"tone.wav", "Set.qzm"});
    // The handler from SetUp answers OK, so it is replaced here to play a user who cancels. The
    // question is then the one message, and no file is touched.
    OV::GP::setMessageBoxHandler([this](std::string_view text, int32_t, int32_t, int32_t, const char*) {
        messages.emplace_back(text);
        return int32_t{OV::GP::kButtonCancel};
    });
    files->DeleteSelectedFiles();
    EXPECT_TRUE(fs::exists(sounds / "tone.wav"));
    EXPECT_EQ(messages, (std::vector<std::string>{"Really delete all selected files?"}));

    OV::GP::setMessageBoxHandler([this](std::string_view text, int32_t, int32_t, int32_t, const char*) {
        messages.emplace_back(text);
        return int32_t{OV::GP::kButtonOK};
    });
    messages.clear();
    // Selected again rather than relying on the selection from the cancelled attempt.
    selectOnly({"tone.wav", "Set.qzm"});
    files->DeleteSelectedFiles();
    EXPECT_EQ(messages, (std::vector<std::string>{"Really delete all selected files?",
                                                  "You can only delete OV-Tessaro family files and samples!"}));
    // The two files are treated separately: the refusal for the multi does not keep the sample
    // from being deleted.
    EXPECT_FALSE(fs::exists(sounds / "tone.wav"));
    EXPECT_TRUE(fs::exists(sounds / "Set.qzm"));
    // The layout of the desktop trash: the file itself in files and a record with the added ending
    // .trashinfo in info. A file deleted outright would leave neither.
    const fs::path trash = fs::path(std::getenv("XDG_DATA_HOME")) / "Trash";
    EXPECT_TRUE(fs::exists(trash / "files" / "tone.wav"));
    EXPECT_TRUE(fs::exists(trash / "info" / "tone.wav.trashinfo"));
    // The row is gone without a refresh from the test, so the deletion updates the list itself.
    EXPECT_EQ(RowOf("tone.wav"), -1);
    EXPECT_GE(RowOf("Set.qzm"), 0);
}


// The navigator below the files tab's list, worked through its list's event path.
class InstrumentNavigatorTest : public BrowserFrameTest {
protected:
    void SetUp() override
    {
        BrowserFrameTest::SetUp();
        // Set before OpenNavigator builds the view, so that the view starts with its navigator
        // visible. The base SetUp comes first because it prepares the program's settings.
        BAppSettings::Get().browserViewFiles_InfoVisible = true;
    }

    void OpenNavigator()
    {
        // Stops here when OpenFiles fails, since files would then possibly be null in the lines
        // below.
        ASSERT_NO_FATAL_FAILURE(OpenFiles());
        files->setVisible(true);
        navigator = files->GetNavigator();
        ASSERT_NE(navigator, nullptr);
        ASSERT_NE(navigator->GetList(), nullptr);
        // The rows are a copy of the engine's state at this moment. Instruments added later show
        // after another call of RefreshFromEngine.
        navigator->RefreshFromEngine();
    }

    void NewInstrument(int32_t slot, const std::string& name)
    {
        engine->NewDefaultInstrument(slot * BBank::kProgramsPerSlot);
        engine->GetProgram(slot * BBank::kProgramsPerSlot)->name = name;
    }

    // The names in the order the rows are shown, which follows the page's display order and not
    // the slot numbers.
    std::vector<std::string> ListedNames() const
    {
        std::vector<std::string> names;
        for (int32_t row = 0; row < navigator->GetList()->getRowCount(); ++row)
            names.push_back(navigator->GetList()->getCellText(row, InstNavList::kNameColumn));
        return names;
    }

    // Press (and release) or double click a cell through the list.
    void Click(int32_t row, int32_t column, bool twice)
    {
        // Hides the fixture's other Click, which works on the files list. The cell is measured
        // once before the first event, because a press may change the rows. With twice set, the
        // double click follows a complete single click, as it would from a real mouse, so the
        // effects of both are felt.
        InstNavList& navList = *navigator->GetList();
        const OV::GP::Rect cell = navList.getCellScreenRect(row, column);
        OV::UIA::MouseButtonRecord mouse{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2, 0,
                                         OV::UIA::kLeftButton, OV::UIA::kButtonDown};
        navList.handleEvent(OV::UIA::WindowEvent::kMouseButton, &mouse, 0);
        mouse.click = OV::UIA::kButtonUp;
        navList.handleEvent(OV::UIA::WindowEvent::kMouseButton, &mouse, 0);
        if (!twice) return;
        mouse.click = OV::UIA::kDoubleClick;
        navList.handleEvent(OV::UIA::WindowEvent::kMouseButton, &mouse, 0);
        mouse.click = OV::UIA::kButtonUp;
        navList.handleEvent(OV::UIA::WindowEvent::kMouseButton, &mouse, 0);
    }

    // Makes the event a drag from the browser's list would bring. The rows are registered as a
    // live object inside the program, and the data object carries the reference to it instead of
    // the rows themselves. The event offers copying as its one effect, which a target may accept
    // or leave.
    OV::UIA::Event BrowserDrag(const std::vector<BrowserListDropItem>& items)
    {
        OV::UIA::installDragDropDelegate(std::make_unique<OV::UIA::WindowingDragDropDelegate>());
        OV::UIA::InternalClipBoardFormat internal;
        internal.dragObject = OV::UIA::addLiveDragObject(std::make_shared<BrowserListDropData>(items));
        OV::UIA::Event drag;
        drag.offeredEffects = OV::UIA::Event::kDropCopy;
        drag.data = OV::UIA::DETAIL::DirectDataObject::create(internal);
        return drag;
    }

    // Only the way down to the test's folder open: folders other programs
    // write into (the temporary folder below "/") stay out of sight.
    void ShowOnlyTheTestFolders()
    {
        // Climbs from the selected folder to its ancestor directly below the root, so a folder has
        // to be selected beforehand, as it is after OpenFiles. With nothing selected, home would
        // be null and each first-level folder would be closed.
        const OV::VUX::TreeNode* home = files->GetTree()->getFirstSelected();
        while (home != nullptr && home->parent != files->GetTree()->getRoot()) home = home->parent;
        // Sets the field directly instead of calling collapseNode, which also acts on the
        // quick-jump slot when the branch holds its folder.
        for (OV::VUX::TreeNode* node : files->GetTree()->getRoot()->children)
            if (node != home) node->expanded = 0;
    }

    // Set by OpenNavigator and owned by the files view, so it ends with the forms.
    InstrumentNavigator* navigator = nullptr;
};

TEST_F(InstrumentNavigatorTest, PageSwitchesShowOnceASlotBeyondTheFirstPageIsUsed)
{
    NewInstrument(0, "Piano");
    NewInstrument(2, "Organ");
    // The page's display order puts slot 2 first.
    engine->GetRack()->displayOrder[0][2] = 0;
    // Changed as a pair: slots 0 and 2 trade places, so that no position is given out twice.
    engine->GetRack()->displayOrder[0][0] = 2;
    ASSERT_NO_FATAL_FAILURE(OpenNavigator());
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Organ", "Piano"}));
    // The row gives the program number of its slot, which is how a click on it finds the right
    // instrument after reordering.
    EXPECT_EQ(navigator->GetRowProgram(0), 2 * BBank::kProgramsPerSlot);
    EXPECT_TRUE(navigator->IsOnlyFirstPageUsed());
    auto* page1 = dynamic_cast<OV::VUX::SwitchControl*>(navigator->findControl(InstrumentNavigator::kFirstPageButtonId));
    ASSERT_NE(page1, nullptr);
    EXPECT_FALSE(page1->isVisible());
    EXPECT_EQ(navigator->GetList()->getRect().top, 20) << "the list at its designed top";
    // On its form the list has an in-place editor whose focus can be set from outside.
    ASSERT_NE(navigator->GetList()->getTextEditor(), nullptr);
    SetTextEditorFocused(*navigator->GetList(), true);
    EXPECT_TRUE(navigator->GetList()->getTextEditor()->isFocused());
    SetTextEditorFocused(*navigator->GetList(), false);
    EXPECT_FALSE(navigator->GetList()->getTextEditor()->isFocused());

    // Slot 19 lies on the second page, which holds slots 16 to 31. That is what brings the page
    // buttons into view and moves the list down below them.
    NewInstrument(19, "Harp");
    navigator->RefreshFromEngine();
    EXPECT_FALSE(navigator->IsOnlyFirstPageUsed());
    EXPECT_TRUE(page1->isVisible());
    EXPECT_EQ(navigator->GetList()->getRect().top, page1->getRect().bottom + 1);

    // Page 2 lists slot 20 and becomes the rack's page.
    auto* page2 = navigator->findControl(InstrumentNavigator::kFirstPageButtonId + 1);
    // The page buttons have consecutive ids, so the second page's is the first one plus 1. The
    // notice is sent as the button would send it.
    EXPECT_TRUE(navigator->onControlEvent(page2->getId(), OV::VUX::ControlNotice::kValueChanged, nullptr));
    EXPECT_EQ(engine->GetRack()->rackPage, 1);
    EXPECT_EQ(ListedNames(), std::vector<std::string>{"Harp"});
    // A sample dropped now takes page 2's first free slot.
    sample_signals::WriteWav(sounds / "a.wav", sample_signals::MakeSignal(4410), 44100);
    OV::UIA::Event drop = BrowserDrag({{BPath::FromFileSystemPath(sounds / "a.wav"), BrowserKind::kWav}});
    EXPECT_TRUE(navigator->onEvent(OV::UIA::DragEvent::kDrop, &drop, 0));
    // Slots 16 to 18 are free and the search begins at the current page's first slot, so the
    // sample lands in 16 and not in the gap on page 1.
    EXPECT_NE(engine->GetProgram(16 * BBank::kProgramsPerSlot), nullptr);
    EXPECT_EQ(engine->GetProgram(BBank::kProgramsPerSlot), nullptr) << "page 1's free slot stays empty";
    engine->ClearSlot(16);

    // Slots emptied again leave one row less.
    engine->ClearSlot(19);
    // Back to the first page before its rows are compared, since the list shows the rack's current
    // page.
    navigator->SelectPage(0);
    engine->ClearSlot(2);
    navigator->RefreshFromEngine();
    EXPECT_EQ(ListedNames(), std::vector<std::string>{"Piano"});
    EXPECT_FALSE(page1->isVisible());
}

TEST_F(InstrumentNavigatorTest, ClicksSelectOpenAndCloseTheEditorAndSetSoloAndMuteFromWhatTheCellShows)
{
    NewInstrument(0, "Piano");
    NewInstrument(1, "Organ");
    ASSERT_NO_FATAL_FAILURE(OpenNavigator());
    Click(1, InstNavList::kNameColumn, false);
    EXPECT_EQ(engine->GetRack()->selectedSlot, 1);
    // -1 means that no instrument is open in the editor, so a single click here selects and does
    // nothing else.
    EXPECT_EQ(engine->GetEditedProgram(), -1);
    EXPECT_TRUE(navigator->GetList()->isRowSelected(1));

    Click(0, InstNavList::kNameColumn, true);
    EXPECT_EQ(engine->GetEditedProgram(), 0) << "a double click opens the editor";
    // The double click begins with a single press, and a press on the edited instrument closes it,
    // as the end of this part shows. The second half therefore has to leave the editor open again.
    Click(0, InstNavList::kNameColumn, true);
    EXPECT_EQ(engine->GetEditedProgram(), 0) << "a further double click keeps it open";
    Click(1, InstNavList::kNameColumn, true);
    EXPECT_EQ(engine->GetEditedProgram(), BBank::kProgramsPerSlot) << "a double click on another opens its editor";
    EXPECT_EQ(engine->GetRack()->selectedSlot, 1);
    Click(0, InstNavList::kNameColumn, false);
    EXPECT_EQ(engine->GetEditedProgram(), 0) << "a press while editing opens the other one";
    Click(0, InstNavList::kNameColumn, false);
    EXPECT_EQ(engine->GetEditedProgram(), -1) << "a press on the edited one closes it";

    // Soloing Piano shows Organ muted; a click on its M unmutes what shows, so its own flag stays off.
    Click(0, InstNavList::kSoloColumn, false);
    EXPECT_EQ(navigator->GetList()->getCellText(0, InstNavList::kSoloColumn), "1");
    // The cell shows the effect on the sound: Organ is silent because Piano plays alone, although
    // its own mute flag is not set.
    EXPECT_EQ(navigator->GetList()->getCellText(1, InstNavList::kMuteColumn), "1");
    Click(1, InstNavList::kMuteColumn, false);
    // A click goes by what the cell showed. The cell was on, so the click switches off, and the
    // flag stays 0. Toggling the flag itself would have muted Organ for the time after the solo.
    EXPECT_EQ(engine->GetRack()->slotFlags[1][BBank::kSlotMute], 0);
    // With the solo gone Organ's cell reads "0", so the next click on it sets the flag and the
    // same cell now shows the slot's own mute.
    Click(0, InstNavList::kSoloColumn, false);
    EXPECT_EQ(navigator->GetList()->getCellText(1, InstNavList::kMuteColumn), "0");
    Click(1, InstNavList::kMuteColumn, false);
    EXPECT_EQ(engine->GetRack()->slotFlags[1][BBank::kSlotMute], 1);
    EXPECT_EQ(navigator->GetList()->getCellText(1, InstNavList::kMuteColumn), "1");
}

// A click on an instrument's name scrolls the rack's page, easing out over
// half a second, until that instrument's header shows whole: its lower edge
// at the view's bottom when it lay below, its top at the view's top when it
// lay above. One already in view scrolls nothing.
TEST_F(InstrumentNavigatorTest, AClickedInstrumentScrollsTheRackUntilItsHeaderShows)
{
    for (int32_t slot = 0; slot < 8; ++slot) NewInstrument(slot, "Inst" + std::to_string(slot));
    ASSERT_NO_FATAL_FAILURE(OpenNavigator());
    RackContainerForm* rack = manager->GetRackContainer();
    ASSERT_NE(rack, nullptr);
    // Low enough that eight headers do not fit, which the assertion below makes sure of.
    rack->setSize({664, 360});
    Multi* multi = rack->GetMulti();
    // Brings the rack's headers up to date with the engine and places them, so that the positions
    // read below are the current ones.
    multi->UpdateInstLists();
    multi->Layout();
    InstList* page = multi->GetList(0);
    ASSERT_NE(page->GetHeader(7), nullptr);
    const int32_t view = page->getViewRect().height();
    ASSERT_LT(view, page->GetHeader(7)->getRect().bottom) << "the last header lies below the view";
    // Ticks until the scroll has ended; how many it took.
    const auto scrolled = [&] {
        // The first tick takes up the request and starts the scroll. Since the movement goes by
        // elapsed time, the loop sleeps between ticks. The limit of 1000 rounds of 10 ms ends a
        // scroll that does not finish, so the test fails instead of hanging. A result of 0 means
        // that no scroll began.
        int32_t ticks = 0;
        page->onEvent(OV::VUX::ToolkitEvent::kTick, nullptr, 0);
        while (page->IsScrolling() && ticks < 1000) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            page->onEvent(OV::VUX::ToolkitEvent::kTick, nullptr, 0);
            ++ticks;
        }
        return ticks;
    };

    Click(7, InstNavList::kNameColumn, false);
    ASSERT_EQ(engine->GetRack()->selectedSlot, 7);
    scrolled();
    // The request is used up once it is carried out; left standing, it would pull the page back
    // after the user scrolls elsewhere.
    EXPECT_EQ(engine->GetRack()->scrollToSelected, 0);
    // The offset is negative, so the sum is the header's lower edge as seen in the view. With a
    // view 300 high and a header ending at 500, the offset would be -200.
    EXPECT_EQ(page->GetHeader(7)->getRect().bottom + page->getScrollOffset().y, view);

    Click(0, InstNavList::kNameColumn, false);
    scrolled();
    EXPECT_EQ(page->getScrollOffset().y, 0);
    Click(1, InstNavList::kNameColumn, false);
    // The second header is already visible after the scroll to the top, so the first tick starts
    // nothing.
    EXPECT_EQ(scrolled(), 0);
    EXPECT_EQ(page->getScrollOffset().y, 0) << "a header in view stays where it is";
}

TEST_F(InstrumentNavigatorTest, SamplesDroppedMakeOneInstrumentInTheFirstFreeSlotAndAFullPageSaysSo)
{
    NewInstrument(0, "Piano");
    std::vector<BrowserListDropItem> dragged;
    for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
        sample_signals::WriteWav(sounds / name, sample_signals::MakeSignal(4410), 44100);
        dragged.push_back({BPath::FromFileSystemPath(sounds / name), BrowserKind::kWav});
    }
    // A row of unknown kind among usable ones. The file does not even exist; it has to be passed
    // over without spoiling the rest of the drop.
    dragged.push_back({BPath::FromFileSystemPath(sounds / "notes.pdf"), 0});
    ASSERT_NO_FATAL_FAILURE(OpenNavigator());
    OV::UIA::Event over = BrowserDrag(dragged);
    // One usable row is enough for the drag to be accepted, while a drag with nothing but unknown
    // rows is refused below.
    EXPECT_TRUE(navigator->onEvent(OV::UIA::DragEvent::kOver, &over, 0));
    EXPECT_EQ(over.acceptedEffect, OV::UIA::Event::kDropCopy);
    EXPECT_EQ(engine->GetProgram(BBank::kProgramsPerSlot), nullptr) << "a drag over loads nothing";
    OV::UIA::Event unknown = BrowserDrag({{BPath::FromFileSystemPath(sounds / "notes.pdf"), 0}});
    EXPECT_FALSE(navigator->onEvent(OV::UIA::DragEvent::kOver, &unknown, 0));

    OV::UIA::Event drop = BrowserDrag(dragged);
    EXPECT_TRUE(navigator->onEvent(OV::UIA::DragEvent::kDrop, &drop, 0));
    // Slot 1, the first free one after Piano. The three samples share one instrument with a zone
    // each, and the fourth row adds none.
    const BProgram* made = engine->GetProgram(BBank::kProgramsPerSlot);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetZoneCount(), 3);
    navigator->RefreshFromEngine();
    EXPECT_EQ(navigator->GetList()->getRowCount(), 2);

    // Written while the rack is in use: the helper works in slot 63 and leaves the first page
    // alone.
    const BPath piano = WriteInstrument("Piano");
    for (int32_t slot = 2; slot < 16; ++slot) NewInstrument(slot, "Filler");
    messages.clear();
    // Slots 0 to 15 are taken now, so the drop is refused with one message and returns false.
    OV::UIA::Event full = BrowserDrag({{piano, BrowserKind::kInstrument}});
    EXPECT_FALSE(navigator->onEvent(OV::UIA::DragEvent::kDrop, &full, 0));
    EXPECT_EQ(messages, std::vector<std::string>{"Sorry, no free programs available!"});
    EXPECT_EQ(engine->GetProgram(16 * BBank::kProgramsPerSlot), nullptr) << "nothing spills onto the next page";
}

TEST_F(InstrumentNavigatorTest, TheCloseButtonHidesTheNavigatorAndTheToggleShowsItAgain)
{
    ASSERT_NO_FATAL_FAILURE(OpenNavigator());
    auto* view = dynamic_cast<BrowserViewFiles*>(files);
    ASSERT_NE(view, nullptr);
    view->setSize({323, 536});
    EXPECT_TRUE(view->IsNavigatorShown());
    // A copy of the rectangle from before the navigator is closed, for the comparison of the
    // list's lower edge.
    const OV::GP::Rect listShown = list->getRect();
    EXPECT_TRUE(navigator->onControlEvent(InstrumentNavigator::kCloseId, OV::VUX::ControlNotice::kValueChanged, nullptr));
    // The close button is pressed inside the navigator, and the view follows at its next tick. The
    // toggle further down takes effect at once and needs no tick.
    view->onEvent(OV::VUX::ToolkitEvent::kTick, nullptr, 0);
    EXPECT_FALSE(BAppSettings::Get().browserViewFiles_InfoVisible);
    EXPECT_FALSE(view->IsNavigatorShown());
    EXPECT_GT(list->getRect().bottom, listShown.bottom) << "the list runs down to the preview bar";

    EXPECT_TRUE(view->onControlEvent(BrowserViewFiles::kNavigatorToggleId, OV::VUX::ControlNotice::kValueChanged, nullptr));
    EXPECT_TRUE(BAppSettings::Get().browserViewFiles_InfoVisible);
    EXPECT_TRUE(view->IsNavigatorShown());
    // Every pane keeps 64 pixels, whatever the separators are dragged to.
    view->OnSeparator2Dragged(-1000);
    // Dragging far beyond either end tries the limits without depending on the exact positions.
    // The small amounts taken off allow for a few pixels between the separator and the pane.
    EXPECT_GE(view->GetSeparator2()->getRect().top - list->getRect().top, 64 - 2);
    view->OnSeparator2Dragged(1000);
    EXPECT_GE(view->GetNavigatorControl()->getRect().height(), 64);
    view->OnSeparator1Dragged(1000);
    EXPECT_GE(list->getRect().height(), 64 - 4);
}

TEST_F(InstrumentNavigatorTest, TheViewMenuTogglesDrivesAndQuickJumpSlotsFollowTheTreeUnlessLocked)
{
    BAppSettings& settings = BAppSettings::Get();
    // Slot and locks are shared settings, so they are set to a known state before the view is
    // built.
    settings.idxLastBrowserPathFiles = 0;
    settings.lockStateLastBrowserPathFiles = 0;
    ASSERT_NO_FATAL_FAILURE(OpenNavigator());
    auto* view = dynamic_cast<BrowserViewFiles*>(files);
    ASSERT_NE(view, nullptr);
    fs::create_directories(sounds / "Drums");
    fs::create_directories(sounds / "Keys");
    const BPath drums = BPath::FromFileSystemPath(sounds / "Drums", true);
    const BPath keys = BPath::FromFileSystemPath(sounds / "Keys", true);

    // Turns the stored text into a path again, so folders are compared as paths and not as
    // spellings.
    const auto slotFolder = [&](int32_t slot) {
        return BPath::FromFileSystemPath(settings.lastBrowserPathFiles[static_cast<size_t>(slot)], true);
    };
    view->RememberQuickjumpPath(drums);
    EXPECT_EQ(slotFolder(0), drums);
    // Choosing the command locks the current slot, and choosing it again releases it. The locks
    // are bits, one for each slot: slot 0 is bit 0, so the value becomes 1.
    view->RunViewCommand(BrowserViewFiles::kLockQuickjump);
    // A command may have the tree read again on the worker, so the test waits before it goes on.
    view->WaitForRoot();
    EXPECT_EQ(settings.lockStateLastBrowserPathFiles, 1);
    view->RememberQuickjumpPath(keys);
    EXPECT_EQ(slotFolder(0), drums) << "a locked slot keeps its folder";
    view->RunViewCommand(BrowserViewFiles::kLockQuickjump);
    view->WaitForRoot();
    view->RememberQuickjumpPath(keys);
    EXPECT_EQ(slotFolder(0), keys);

    // Slot 3, empty: the tree without a selection.
    settings.lastBrowserPathFiles[2].clear();
    // The commands of the ten slots follow one another, so the third one is the first plus 2.
    view->RunViewCommand(BrowserViewFiles::kFirstQuickjump + 2);
    view->WaitForRoot();
    EXPECT_EQ(settings.idxLastBrowserPathFiles, 2);
    // An empty slot has no folder to select, and the selection from the previous slot must not
    // remain.
    EXPECT_EQ(view->GetTree()->getFirstSelected(), nullptr);

    // The menu's entries with their marks.
    view->BuildViewMenu();
    OV::VUX::PopupMenuControl& menu = view->GetViewMenu()->getMenu();
    // Two drive switches, a separator, ten quick-jumps, a separator and the lock make 15 entries.
    // Separators count as entries, so the quick-jumps begin at index 3 and the lock has index 14.
    ASSERT_EQ(menu.entryCount({}), 2 + 1 + 10 + 1 + 1);
    // An entry of another class, such as a separator, gives an empty text here instead of a null
    // access.
    const auto label = [&](int32_t index) {
        const auto* entry = dynamic_cast<const OV::VUX::DETAIL::CommonMenuEntry*>(menu.entryAt({index}));
        return entry != nullptr ? entry->label : std::string();
    };
    EXPECT_EQ(label(0), "show network drives");
    EXPECT_EQ(label(3), "Quick-jump 1   [" + settings.lastBrowserPathFiles[0] + "]");
    EXPECT_EQ(label(5), "Quick-jump 3   [empty]  ");
    EXPECT_EQ(label(14), "lock current quickjump");
    // Index 5 is the third quick-jump, chosen above, so it carries the check mark of the current
    // slot.
    const auto* third = dynamic_cast<const OV::VUX::DETAIL::CheckboxMenuEntry*>(menu.entryAt({5}));
    ASSERT_NE(third, nullptr);
    EXPECT_TRUE(third->checked);

    // Compared with the earlier value rather than a fixed one, so the test holds whichever way the
    // setting stood. The second call puts it back.
    const bool network = settings.showNetworkDrivesInBrowser;
    view->RunViewCommand(BrowserViewFiles::kShowNetworkDrives);
    EXPECT_NE(settings.showNetworkDrivesInBrowser, network);
    view->RunViewCommand(BrowserViewFiles::kShowNetworkDrives);
    EXPECT_EQ(settings.showNetworkDrivesInBrowser, network);
}

// The view menu as a user meets it: a press on its button opens it, an entry
// chosen and the button released runs the command.
class FilesViewMenuTest : public InstrumentNavigatorTest {
protected:
    void SetUp() override
    {
        // The base comes first, because the frame below is built on the manager it makes.
        InstrumentNavigatorTest::SetUp();
        // A window frame for the popup layer, where menus open.
        frame = std::make_unique<container_test::RecordingFrame>(manager.get());
        frame->setResourceManager(&resources);
    }
    void TearDown() override
    {
        // The mount table's path is shared by all views of the program, so it goes back to the
        // system's own for the tests that follow. The forms are removed while the frame still
        // exists, since open menus belong to it, and the base then finishes the rest.
        BrowserViewFileBase::SetMountTable(platform::kMountTablePath);
        if (manager != nullptr) manager->removeAllForms();
        frame.reset();
        InstrumentNavigatorTest::TearDown();
    }

    // Sends a mouse event to the middle of the menu button through the view. It hides the
    // fixture's other Press, which takes a row of the list.
    void Press(int32_t click)
    {
        const OV::GP::Rect r = view->GetViewMenu()->getRect();
        OV::UIA::MouseButtonRecord mouse{(r.left + r.right) / 2, (r.top + r.bottom) / 2, 0, OV::UIA::kLeftButton, click};
        view->onEvent(OV::UIA::WindowEvent::kMouseButton, &mouse, 0);
    }
    // Presses without releasing, since the press is what opens the menu. Callers have to send the
    // release themselves, as Choose and ExpectMenuPicture do.
    EasyPopupMenuControl& Open()
    {
        Press(OV::UIA::kButtonDown);
        return view->GetViewMenu()->getMenu();
    }
    // The index counts separators too, as in the menu's entry count. The button is released after
    // the entry was activated, and the wait covers commands that read the tree again.
    void Choose(int32_t entry)
    {
        EasyPopupMenuControl& menu = Open();
        ASSERT_TRUE(menu.isAttached());
        menu.activateEntry({entry});
        Press(OV::UIA::kButtonUp);
        view->WaitForRoot();
    }
    void ExpectMenuPicture(const char* golden)
    {
        EasyPopupMenuControl& menu = Open();
        ASSERT_TRUE(menu.isAttached());
        OV::VUX::DETAIL::StandardMenuControl* page = menu.levelPage(0);
        ASSERT_NE(page, nullptr);
        // The page paints at its own position, so the canvas reaches to its right and lower edge.
        // The page's rectangle is then copied out, which keeps the menu's place on the screen out
        // of the reference picture.
        const OV::GP::Rect r = page->getRect();
        OV::UIA::Picture canvas;
        ASSERT_TRUE(canvas.setSize(r.right, r.bottom, true));
        canvas.clear(0xFF000000);
        page->paint(canvas, OV::GP::Region(r));
        OV::UIA::Picture shown;
        ASSERT_TRUE(shown.setSize(r.width(), r.height(), true));
        OV::UIA::Picture::copyPictureRect(shown, 0, 0, r.width(), r.height(), canvas, r.left, r.top);
        testing_support::expectMatchesGoldenPicture(shown.pixels(), shown.width(), shown.height(),
                                                    testing_support::besideProgramText(TESSARORACK_TEST_DATA), golden,
                                                    "tessarorack_tests", 8, 100);
        // Closed without an entry being activated, so comparing the picture runs no command and
        // the settings stay as the test left them. The release completes the press made by Open.
        menu.close();
        Press(OV::UIA::kButtonUp);
    }
    // The texts of the tree's first level as shown, where the drives appear.
    std::vector<std::string> RootNames() const
    {
        std::vector<std::string> names;
        for (const OV::VUX::TreeNode* node : view->GetTree()->getRoot()->children) names.push_back(node->shownText());
        return names;
    }

    std::unique_ptr<container_test::RecordingFrame> frame;
    // Set by the test after OpenNavigator. The helpers above use it without a check, so it has to
    // be set before the first of them is called.
    BrowserViewFiles* view = nullptr;
};

TEST_F(FilesViewMenuTest, ItsEntriesShowNetworkAndRemovableDrivesAndChooseAndLockQuickJumpSlots)
{
    // One mount of each kind, at folders of the test.
    const fs::path mounts = environment.Root() / "mounts";
    for (const char* name : {"net", "disc", "disk"}) fs::create_directories(mounts / name);
    // A table in the format of Linux's mountinfo, with mount point, file system type and device.
    // nfs4 makes the first a network drive and iso9660 the second a removable one, while ext4
    // makes the third a fixed volume.
    std::ofstream(environment.Root() / "mountinfo")
        << "20 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
        << "30 20 0:40 / " << (mounts / "net").string() << " rw - nfs4 server:/share rw\n"
        << "31 20 11:0 / " << (mounts / "disc").string() << " ro - iso9660 /dev/sr0 ro\n"
        << "32 20 8:2 / " << (mounts / "disk").string() << " rw - ext4 /dev/sda2 rw\n";
    // Has to be set before OpenNavigator, because the tree's first level is read from the mount
    // table when the view starts.
    BrowserViewFileBase::SetMountTable((environment.Root() / "mountinfo").string());
    BAppSettings& settings = BAppSettings::Get();
    settings.showNetworkDrivesInBrowser = false;
    settings.showRemovableDrivesInBrowser = false;
    settings.idxLastBrowserPathFiles = 0;
    settings.lockStateLastBrowserPathFiles = 0;
    ASSERT_NO_FATAL_FAILURE(OpenNavigator());
    view = dynamic_cast<BrowserViewFiles*>(files);
    ASSERT_NE(view, nullptr);
    const auto shown = [&](const fs::path& point) {
        const std::vector<std::string> names = RootNames();
        return std::find(names.begin(), names.end(), point.string()) != names.end();
    };
    EXPECT_FALSE(shown(mounts / "net"));
    EXPECT_FALSE(shown(mounts / "disc"));
    EXPECT_FALSE(shown(mounts / "disk")) << "fixed volumes lie below / already";

    // Folder texts that read the same in every run.
    for (size_t slot = 0; slot < settings.lastBrowserPathFiles.size(); ++slot) settings.lastBrowserPathFiles[slot].clear();
    // Fixed texts in place of the test's folders, whose paths differ from run to run and would
    // change the picture. The folders need not exist for the menu to be painted.
    settings.lastBrowserPathFiles[0] = "/Samples/Drums";
    settings.lastBrowserPathFiles[3] = "/Samples/Keys";
    ASSERT_NO_FATAL_FAILURE(ExpectMenuPicture("files-view-menu"));

    ASSERT_NO_FATAL_FAILURE(Choose(0));
    EXPECT_TRUE(settings.showNetworkDrivesInBrowser);
    EXPECT_TRUE(shown(mounts / "net"));
    // The two switches work independently: showing network drives must not bring in the removable
    // one, and hiding them again below leaves the removable one in place.
    EXPECT_FALSE(shown(mounts / "disc"));
    ASSERT_NO_FATAL_FAILURE(Choose(1));
    EXPECT_TRUE(shown(mounts / "disc"));
    ASSERT_NO_FATAL_FAILURE(Choose(0));
    EXPECT_FALSE(shown(mounts / "net"));
    EXPECT_TRUE(shown(mounts / "disc"));

    // Quick-jump 4, then locked: browsing elsewhere leaves its folder.
    fs::create_directories(sounds / "Keys");
    // A folder that exists again, because jumping to the slot has to find it in the tree.
    settings.lastBrowserPathFiles[3] = (sounds / "Keys").string();
    // The quick-jumps begin at entry 3, so entry 6 is the fourth, with slot index 3.
    ASSERT_NO_FATAL_FAILURE(Choose(3 + 3));
    EXPECT_EQ(settings.idxLastBrowserPathFiles, 3);
    ASSERT_NE(view->GetTree()->getFirstSelected(), nullptr) << "the slot's folder is selected";
    ASSERT_NO_FATAL_FAILURE(Choose(14));
    // The bit belongs to the slot in use: slot 3 gives 1 << 3 = 8, and the other slots stay
    // unlocked.
    EXPECT_EQ(settings.lockStateLastBrowserPathFiles, 1 << 3);
    view->RememberQuickjumpPath(BPath::FromFileSystemPath(sounds, true));
    EXPECT_EQ(settings.lastBrowserPathFiles[3], (sounds / "Keys").string());
    settings.lastBrowserPathFiles[3] = "/Samples/Keys";
    ASSERT_NO_FATAL_FAILURE(ExpectMenuPicture("files-view-menu-slot-locked"));
}

TEST_F(InstrumentNavigatorTest, CollapsingABranchHoldingTheQuickJumpFolderEmptiesTheSlotUnlessLocked)
{
    BAppSettings& settings = BAppSettings::Get();
    settings.idxLastBrowserPathFiles = 0;
    settings.lockStateLastBrowserPathFiles = 0;
    fs::create_directories(sounds / "Keys" / "Soft");
    ASSERT_NO_FATAL_FAILURE(OpenNavigator());
    auto* view = dynamic_cast<BrowserViewFiles*>(files);
    ASSERT_NE(view, nullptr);
    const BPath soft = BPath::FromFileSystemPath(sounds / "Keys" / "Soft", true);
    const BPath keys = BPath::FromFileSystemPath(sounds / "Keys", true);
    const auto slotFolder = [&] { return BPath::FromFileSystemPath(settings.lastBrowserPathFiles[0], true); };

    // Keys open down to Soft; the node of Keys without selecting it again.
    const auto openKeys = [&] {
        // Looking up the inner folder opens the branches above it, so Keys is open afterwards. It
        // is called again before each further case, because the collapse before has closed the
        // branch.
        OV::VUX::TreeNode* node = files->FindTreeNode(soft);
        return node != nullptr ? node->parent : nullptr;
    };
    // Collapsing the slot's folder itself leaves the slot: it is still in sight.
    OV::VUX::TreeNode* keysNode = openKeys();
    ASSERT_NE(keysNode, nullptr);
    // Set after the lookup, so that the slot holds this folder whatever the lookup has selected.
    view->RememberQuickjumpPath(keys);
    view->GetTree()->collapseNode(keysNode);
    EXPECT_EQ(slotFolder(), keys);

    // Collapsing a folder above it empties the slot.
    keysNode = openKeys();
    view->RememberQuickjumpPath(soft);
    // Collapsing a branch that is already closed would test nothing, so its state is made sure of
    // first.
    ASSERT_EQ(keysNode->expanded, 1);
    view->GetTree()->collapseNode(keysNode);
    EXPECT_TRUE(settings.lastBrowserPathFiles[0].empty());

    // Locked, the slot keeps its folder.
    keysNode = openKeys();
    view->RememberQuickjumpPath(soft);
    settings.lockStateLastBrowserPathFiles = 1;
    view->GetTree()->collapseNode(keysNode);
    EXPECT_EQ(slotFolder(), soft);
    // The settings outlast the test, so the lock is taken off again.
    settings.lockStateLastBrowserPathFiles = 0;
}

TEST_F(InstrumentNavigatorTest, ElevenCloseAutomaticRefreshesSwitchTheOptionOff)
{
    BAppSettings::Get().autoRefreshBrowserX = true;
    ASSERT_NO_FATAL_FAILURE(OpenNavigator());
    auto* view = dynamic_cast<BrowserViewFiles*>(files);
    ASSERT_NE(view, nullptr);
    // Keeps to the test's own branch, as a file written by another program in an open folder would
    // count as one more refresh.
    ShowOnlyTheTestFolders();
    // The first tick starts watching the folders shown.
    view->CheckAutoRefresh();
    int32_t refreshes = 0;
    // Stops as soon as the option goes off, and after 20 rounds in any case, so that an option
    // that stays on gives a failure and not an endless loop.
    for (int32_t look = 0; look < 20 && BAppSettings::Get().autoRefreshBrowserX; ++look) {
        Touch(sounds / ("f" + std::to_string(look)));
        // Several checks for one change: the further ones must not count as refreshes of their
        // own, or the limit would be reached after fewer than eleven changes.
        for (int32_t event = 0; event < 4; ++event) view->CheckAutoRefresh();
        // The refresh reads the tree's first level on the worker: done before the next change.
        view->WaitForRoot();
        ++refreshes;
    }
    EXPECT_FALSE(BAppSettings::Get().autoRefreshBrowserX);
    // The round in which the option goes off is counted as well, so ten close refreshes are still
    // tolerated and the eleventh is not.
    EXPECT_EQ(refreshes, 11);
    ASSERT_NE(files->FindTreeNode(BPath::FromFileSystemPath(sounds, true)), nullptr) << "the tree is there after each refresh";
}

TEST_F(InstrumentNavigatorTest, AFileMadeInAShownFolderIsListedAtTheNextTickAndQuietSpellsLetTheBurstDecay)
{
    BAppSettings::Get().autoRefreshBrowserX = true;
    ASSERT_NO_FATAL_FAILURE(OpenNavigator());
    auto* view = dynamic_cast<BrowserViewFiles*>(files);
    ASSERT_NE(view, nullptr);
    fs::create_directories(sounds / "Closed" / "Inner");
    // The folders were made after the view had read the tree, so it is read again before they are
    // looked up.
    view->FullRefresh();
    view->WaitForRoot();
    const BPath closed = BPath::FromFileSystemPath(sounds / "Closed", true);
    // Besides the check, this selects Closed, and RefreshList below then lists it. The folder is
    // shown in the list while its branch in the tree stays closed.
    ASSERT_NE(files->FindTreeNode(closed), nullptr);
    ShowOnlyTheTestFolders();
    files->RefreshList();
    // The first check starts the watch on the folders shown and has nothing to compare with yet,
    // so it must come before the first change.
    view->CheckAutoRefresh();
    const std::vector<std::string> shown = view->ShownFolders();
    EXPECT_NE(std::find(shown.begin(), shown.end(), sounds.string()), shown.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(), (sounds / "Closed").string()), shown.end());
    EXPECT_EQ(std::find(shown.begin(), shown.end(), (sounds / "Closed" / "Inner").string()), shown.end())
        << "below a closed folder nothing is watched";

    // Written below a closed folder: no refresh.
    Touch(sounds / "Closed" / "Inner" / "deep.wav");
    view->CheckAutoRefresh();
    EXPECT_EQ(view->GetAutoRefreshBurst(), 0);
    // Made in the folder listed: in the list at the next tick.
    sample_signals::WriteWav(sounds / "Closed" / "fresh.wav", sample_signals::MakeSignal(441), 44100);
    // Shows that the row comes from the refresh at the next check and was not there before.
    EXPECT_EQ(RowOf("fresh.wav"), -1);
    view->CheckAutoRefresh();
    view->WaitForRoot();
    EXPECT_EQ(view->GetAutoRefreshBurst(), 1);
    EXPECT_GE(RowOf("fresh.wav"), 0) << "the refresh lists the folder again";

    // Ten close refreshes, then a long quiet spell: the count falls back and
    // later changes do not switch the option off.
    const auto closeChange = [&](int32_t index) {
        Touch(sounds / ("c" + std::to_string(index)));
        view->CheckAutoRefresh();
        view->WaitForRoot();
    };
    // With the refresh above these nine make ten, one short of the number that switches the option
    // off.
    for (int32_t i = 0; i < 9; ++i) closeChange(i);
    EXPECT_EQ(view->GetAutoRefreshBurst(), 10);
    // Quiet checks let the count fall back to 0. Without that, the five changes below would come
    // on top of the ten and pass the limit; as it is, the count ends at 5 and the option stays on.
    for (int64_t tick = 0; tick < 10 * BrowserViewFiles::kAutoRefreshCloseTicks; ++tick) view->CheckAutoRefresh();
    for (int32_t i = 0; i < 5; ++i) closeChange(100 + i);
    EXPECT_TRUE(BAppSettings::Get().autoRefreshBrowserX);
    EXPECT_EQ(view->GetAutoRefreshBurst(), 5);

    // Switched off, nothing is watched and nothing refreshes.
    BAppSettings::Get().autoRefreshBrowserX = false;
    // A change in a watched folder with the option off: the count stays at 5, so no refresh took
    // place.
    closeChange(200);
    EXPECT_EQ(view->GetAutoRefreshBurst(), 5);
}

// The database tab costs nothing at start: its view is the empty background
// until the tab is first shown, then built with the host the other views
// have; without a stored state it starts on Multi, Bank and Instr.
TEST_F(BrowserFrameTest, TheDatabaseViewIsBuiltWhenItsTabIsFirstShown)
{
    ASSERT_TRUE(manager->BuildMainFrame());
    container = dynamic_cast<BrowserContainerForm*>(manager->GetBrowserContainer());
    ASSERT_NE(container, nullptr);
    BrowserViewSubFormControl* control = container->GetViewControl(BrowserContainerForm::kDatabase);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->GetView(), nullptr) << "nothing built before the tab is shown";
    container->SelectView(BrowserContainerForm::kDatabase);
    auto* view = dynamic_cast<BrowserViewDatabase*>(control->GetView());
    ASSERT_NE(view, nullptr);
    EXPECT_NE(view->GetHost(), nullptr) << "it reaches the rack like the other views";
    EXPECT_NE(view->GetResultsList(), nullptr);
    EXPECT_NE(view->GetAttributesForm(), nullptr);
    EXPECT_EQ(view->GetKind(), 0);
    // The text is compared in full, with the blank after the last figure, since it is the form in
    // which the state is written out.
    EXPECT_EQ(view->KindStateText(), "1 0 1 1 1 0 0 0 ");
}

// While the database's jobs run, nested as the job thread tells them, the
// kind buttons and the clear switch wait and the status reads "loading";
// the search field still takes keys. The end of the last job gives them
// back with the count of the results shown.
TEST_F(BrowserFrameTest, TheDatabaseTabWaitsWhileTheDatabasesJobsRun)
{
    BrowserViewDatabase* view = nullptr;
    ASSERT_NO_FATAL_FAILURE(ShowDatabaseTab(view));
    auto* status = dynamic_cast<OV::VUX::LabelControl*>(view->findControl(BrowserViewDatabase::kStatusLabelId));
    ASSERT_NE(status, nullptr);
    // Returns the enabled state of the six kind buttons followed by the clear switch, seven values
    // in all. While the tab waits, they are all false.
    const auto waiting = [&] {
        std::vector<bool> enabled;
        for (const int32_t id : BrowserViewDatabase::kTypeButtonIds) enabled.push_back(view->findControl(id)->isEnabled());
        enabled.push_back(view->findControl(BrowserViewDatabase::kClearButtonId)->isEnabled());
        return enabled;
    };
    // An empty result gives the tab a known starting point, so that the text after the last job
    // does not depend on what was found before.
    view->onResult(std::make_shared<OV::DB::Query::Vector::EmptyWorker>());
    view->jobStarted();
    // A second start without an end in between: the view has to count the jobs, since a plain flag
    // would be reset by the first one that ends.
    view->jobStarted();
    EXPECT_EQ(status->getText(), "loading");
    EXPECT_EQ(waiting(), std::vector<bool>(7, false));
    EXPECT_TRUE(view->findControl(BrowserViewDatabase::kSearchEditId)->isEnabled());
    view->jobFinished();
    EXPECT_TRUE(view->IsShowingBusy()) << "one job is still running";
    EXPECT_EQ(status->getText(), "loading");
    view->jobFinished();
    EXPECT_FALSE(view->IsShowingBusy());
    EXPECT_EQ(status->getText(), "") << "no results";
    EXPECT_EQ(waiting(), std::vector<bool>(7, true));
    // A job that ended uncounted changes nothing.
    view->jobFinished();
    EXPECT_FALSE(view->IsShowingBusy());
    EXPECT_EQ(waiting(), std::vector<bool>(7, true));
}

// What the start-up's library import step brought in while the tab is open
// shows in its results at the tab's next tick; before the step the tab's
// results stand as they were.
TEST_F(BrowserFrameTest, TheOpenDatabaseTabShowsWhatALibraryImportBrought)
{
    InitDatabase(false);
    ASSERT_TRUE(IsDatabaseReady());
    BrowserViewDatabase* view = nullptr;
    ASSERT_NO_FATAL_FAILURE(ShowDatabaseTab(view));
    // The database's queue and the UI thread's, then the tab's tick, until both are quiet.
    const auto settle = [&] {
        // One pass is not enough, because a tick may ask for new results and these in turn post
        // work to both threads.
        for (int pass = 0; pass < 4; ++pass) {
            std::promise<void> reached;
            std::future<void> done = reached.get_future();
            // A marker in the database's queue: once it runs, the jobs posted before it are
            // through. It captures locals by reference, which holds because the loop below does
            // not leave before the marker has run.
            PostDatabaseJob([&] { reached.set_value(); });
            // The waiting is split into steps of 1 ms so that calls for the GUI thread are carried
            // out in between. Blocking here outright would leave a job that needs the GUI thread
            // waiting for it.
            while (done.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
                OV::UIA::InvokeInGuiThread::ProcessPending();
            // Once more after the marker, for calls that the last jobs posted.
            OV::UIA::InvokeInGuiThread::ProcessPending();
            view->onEvent(OV::VUX::ToolkitEvent::kTick, nullptr, 0);
        }
    };
    settle();
    BRWS::BrowserResultsList* results = view->GetResultsList();
    ASSERT_NE(results, nullptr);
    ASSERT_EQ(results->getRowCount(), 0);

    // A library's sound, entered as its pre-built database enters it.
    OV::DB::Database& db = OV::DB::Database::instance();
    // Written straight into the database, past the tab, as an import does. The item is keyed by
    // its URL and gets a name and an attribute that marks it as an instrument, which is what the
    // tab starts out showing.
    const int32_t url = db.findOrAddPropertyKey(OV::DB::kKeyURL);
    const int32_t upright =
        db.findOrCreateItem(db.findOrAddStringProperty(url, (sounds / "Upright.qzi").string(), true));
    db.setItemString(upright, OV::DB::kKeyName, "Upright");
    db.addAttributeToItem(upright, "TessaroInstrument");
    settle();
    EXPECT_EQ(results->getRowCount(), 0) << "no step ran: the tab has no cause to look";
    RunLibraryDatabaseImport();
    settle();
    ASSERT_EQ(results->getRowCount(), 1);
    std::string name;
    results->getCellText(0, 0, name);
    EXPECT_EQ(name, "Upright");

    // The forms go first because the tab still uses the database. The loop then gives back each
    // remaining use, so that the next test starts without an open database.
    manager->removeAllForms();
    while (DatabaseUserCount() > 0) ReleaseDatabase();
}

// Each kind of result keeps its own columns: pressing Samples shows the
// samples' columns, and what the user changed there is back when Samples is
// pressed again after Instr; the instruments' columns never see the change.
TEST_F(BrowserFrameTest, TheKindButtonsSwitchTheResultColumnsAndEachKindKeepsItsOwn)
{
    BrowserViewDatabase* view = nullptr;
    ASSERT_NO_FATAL_FAILURE(ShowDatabaseTab(view));
    BRWS::BrowserResultsList* results = view->GetResultsList();
    ASSERT_NE(results, nullptr);
    // A press and release at the middle of the button, through the tab's event path.
    const auto press = [&](int32_t id) {
        // Takes the button's rectangle at each press and sends down and up to the middle of it, so
        // the button is reached by position, as with a real mouse.
        const OV::VUX::Control* button = view->findControl(id);
        ASSERT_NE(button, nullptr);
        const OV::GP::Rect r = button->getRect();
        for (const int32_t click : {OV::UIA::kButtonDown, OV::UIA::kButtonUp}) {
            OV::UIA::MouseButtonRecord mouse{(r.left + r.right) / 2, (r.top + r.bottom) / 2, 0, OV::UIA::kLeftButton,
                                             click};
            view->onEvent(OV::UIA::WindowEvent::kMouseButton, &mouse, 0);
        }
    };
    // Positions in the list of kind buttons: index 2 is the instruments and index 4 the samples,
    // which the kinds 0 and 1 checked below confirm.
    constexpr int32_t kInstrumentsButton = BrowserViewDatabase::kTypeButtonIds[2];
    constexpr int32_t kSamplesButton = BrowserViewDatabase::kTypeButtonIds[4];
    const std::vector<int32_t> instruments{BRWS::kColumnName, BRWS::kColumnBank};
    const std::vector<int32_t> samples{BRWS::kColumnName, BRWS::kColumnComment};
    EXPECT_EQ(results->getVisibleColumns(), instruments);

    ASSERT_NO_FATAL_FAILURE(press(kSamplesButton));
    ASSERT_EQ(view->GetKind(), 1);
    EXPECT_EQ(results->getVisibleColumns(), samples);
    // A column the samples do not show at first. The result is kept as changed and compared as a
    // whole later, so the order of the columns counts too.
    ASSERT_TRUE(results->setColumnShown(BRWS::kColumnPath, true));
    const std::vector<int32_t> changed = results->getVisibleColumns();
    ASSERT_EQ(changed.size(), 3u);

    ASSERT_NO_FATAL_FAILURE(press(kInstrumentsButton));
    ASSERT_EQ(view->GetKind(), 0);
    // Back to the instruments, whose two columns have to be as they were: the column added for the
    // samples must not appear here.
    EXPECT_EQ(results->getVisibleColumns(), instruments);

    ASSERT_NO_FATAL_FAILURE(press(kSamplesButton));
    ASSERT_EQ(view->GetKind(), 1);
    EXPECT_EQ(results->getVisibleColumns(), changed);
}

} // namespace
} // namespace browser_test
