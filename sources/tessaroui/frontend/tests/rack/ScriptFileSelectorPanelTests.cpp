// The script's file selector on its panel in the edit view: the folder the
// script names, filtered to audio files, where a click picks a file for the
// script's callback, fs_navigate steps to the next file, and a rebuild keeps
// the list while its folder, type and width stay.

#include "formats/files/ApplicationFileTypes.h"
#include "gp/FileType.h"
#include "tessaroui/browser/QLFolderListControl.h"
#include "tessaroui/browser/QLFoldersForm.h"
#include "tessaroui/editor/ScriptUIModule.h"
#include "tessaroui/frontend/tests/rack/EditorPanelTestSetUp.h"
#include "tessaroui/widgets/ScriptButton.h"
#include "tessaroui/widgets/ScriptPlainWidgets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace script_file_selector_panel_test {
namespace {

namespace UIA = OV::UIA;

class ScriptFileSelectorPanelTest : public editor_panel_test::EditorPanelTest {
protected:
    void SetUp() override
    {
        editor_panel_test::EditorPanelTest::SetUp();
        if (HasFatalFailure()) return;
        sounds = folder.path() / "sounds";
        std::filesystem::create_directories(sounds / "more");
        for (const char* name : {"b.wav", "a.wav", "notes.txt", "c.wav"})
            std::ofstream(sounds / name, std::ios::binary) << editor_panel_test::sineWavBytes();
        // The selector lists the instrument's own folders only.
        Program().filePath = BPath::FromFileSystemPath(folder.path() / "Sounds.qzi");
        ASSERT_NO_FATAL_FAILURE(Compile(Script(150)));
        ASSERT_NO_FATAL_FAILURE(OpenScriptEditor());
        panel = edit->GetScriptPanel();
        ASSERT_NE(panel, nullptr);
    }
    // A rescan folder: a second button, whose callback writes that folder.
    std::string Script(int32_t columnWidth, const std::string& rescan = "") const
    {
        const auto folderPar = [](const std::string& path) {
            return "set_control_par_str(get_ui_id($fs), $CONTROL_PAR_BASEPATH, \"" + path + "\")\n";
        };
        return "on init\n"
               "declare ui_file_selector $fs\n"
               "declare ui_label $said (2, 1)\n"
               "declare ui_button $next\n" +
               std::string(!rescan.empty() ? "declare ui_button $rescan\n" : "") + folderPar(sounds.string()) +
               "set_control_par(get_ui_id($fs), $CONTROL_PAR_FILE_TYPE, $OV_FILE_TYPE_AUDIO)\n"
               "set_control_par(get_ui_id($fs), $CONTROL_PAR_COLUMN_WIDTH, " +
               std::to_string(columnWidth) +
               ")\n"
               "set_control_par(get_ui_id($fs), $CONTROL_PAR_GRID_WIDTH, 3)\n"
               "set_control_par(get_ui_id($fs), $CONTROL_PAR_GRID_HEIGHT, 5)\n"
               "end on\n"
               "on ui_control ($fs)\n"
               "set_text($said, fs_get_filename(get_ui_id($fs), 1))\n"
               "play_note(72, 100, 0, 200000)\n"
               "end on\n"
               "on ui_control ($next)\n"
               "fs_navigate(get_ui_id($fs), 1)\n"
               "end on\n" +
               (!rescan.empty() ? "on ui_control ($rescan)\n" + folderPar(rescan) + "end on\n" : std::string());
    }
    void Compile(const std::string& text)
    {
        auto* slot = Program().GetScriptSlot(0);
        slot->text = text.c_str();
        slot->applyPending = true;
        engine->RecompileScripts(0, false);
        ASSERT_EQ(slot->compileError, "");
    }
    QL::QLFoldersSubFormControl* Selector() { return panel->GetFileSelector(0, 0); }
    QL::QLFolderListControl* Column(int32_t column)
    {
        QL::QLFoldersSubFormControl* selector = Selector();
        return selector != nullptr && selector->getFoldersForm() != nullptr
                   ? selector->getFoldersForm()->getColumn(column)
                   : nullptr;
    }
    std::vector<std::string> Rows(int32_t column)
    {
        std::vector<std::string> names;
        QL::QLFolderListControl* list = Column(column);
        for (int32_t row = 0; list != nullptr && row < list->getRowCount(); ++row)
            names.push_back(list->getRowItem(row)->name);
        return names;
    }
    std::string Said()
    {
        auto* label = dynamic_cast<ScriptLabelControl*>(panel->GetWidget(ScriptUIModule::kLabel, 0));
        return label != nullptr ? label->getText() : "?";
    }
    void ClickRow(int32_t row)
    {
        QL::QLFolderListControl* list = Column(0);
        ASSERT_NE(list, nullptr);
        const OV::GP::Rect cell = list->getCellRect(row, 0);
        OV::GP::Point at{list->getRect().left + cell.left + 10, list->getRect().top + cell.top + cell.height() / 2};
        Selector()->getFoldersForm()->formPointToWindow(at);
        Mouse({at.x, at.y}, UIA::kButtonDown);
        Mouse({at.x, at.y}, UIA::kButtonUp);
    }
    std::vector<float> Render(uint32_t length, size_t frames)
    {
        std::vector<float> left;
        while (left.size() < frames) {
            EXPECT_TRUE(host->renderBuffer(length));
            const float* channel = engine->getOutputBuses().at(0)->getChannel(0);
            left.insert(left.end(), channel, channel + length);
        }
        return left;
    }

    // The second button's callback runs and the panel refreshes.
    void ClickRescan()
    {
        auto* rescan = dynamic_cast<ScriptButton*>(panel->GetWidget(ScriptUIModule::kButton, 1));
        ASSERT_NE(rescan, nullptr);
        const OV::GP::Rect button = rescan->getRect();
        OV::GP::Point at{(button.left + button.right) / 2, (button.top + button.bottom) / 2};
        panel->formPointToWindow(at);
        Mouse({at.x, at.y}, UIA::kButtonDown);
        Mouse({at.x, at.y}, UIA::kButtonUp);
        Render(17, 34);
        Tick();
    }

    std::filesystem::path sounds;
    ScriptUIModule* panel = nullptr;
};

TEST_F(ScriptFileSelectorPanelTest, AClickedFileReachesTheScriptAndTheNextButtonStepsOn)
{
    ASSERT_NE(Selector(), nullptr);
    EXPECT_TRUE(Selector()->isVisible());
    const OV::GP::Rect& rect = Selector()->getRect();
    EXPECT_EQ(rect.width(), 3 * ScriptUIGrid::kColumnWidth - 5);
    EXPECT_EQ(rect.height(), 5 * ScriptUIGrid::kRowHeight - 3);
    // Folders, then the audio files, each by name.
    EXPECT_EQ(Rows(0), (std::vector<std::string>{"more", "a.wav", "b.wav", "c.wav"}));
    ASSERT_NO_FATAL_FAILURE(ExpectEditView("script-panel-file-selector", 360));

    ClickRow(2);
    const std::vector<float> heard = Render(33, 6000);
    Tick();
    EXPECT_EQ(Said(), "b.wav");
    EXPECT_NEAR(MeasuredHz({heard.begin() + 1000, heard.end()}), 2.0 * editor_panel_test::kToneHz, 1.0);
    constexpr int32_t kFilePathCode = 73;
    EXPECT_EQ(std::string(engine->GetScriptControlProperty(0, 0, ScriptUIModule::kFileSelector, 0, kFilePathCode).text),
              (sounds / "b.wav").string());

    // The button's callback asks for the next file: the panel steps there at
    // its next refresh and the selector's callback names it.
    auto* next = dynamic_cast<ScriptButton*>(panel->GetWidget(ScriptUIModule::kButton, 0));
    ASSERT_NE(next, nullptr);
    const OV::GP::Rect button = next->getRect();
    OV::GP::Point at{(button.left + button.right) / 2, (button.top + button.bottom) / 2};
    panel->formPointToWindow(at);
    Mouse({at.x, at.y}, UIA::kButtonDown);
    Mouse({at.x, at.y}, UIA::kButtonUp);
    Render(100, 441);
    Tick();
    Render(100, 441);
    Tick();
    EXPECT_EQ(Said(), "c.wav");
    ASSERT_NO_FATAL_FAILURE(ExpectEditView("script-panel-file-selector-next", 360));
}

TEST_F(ScriptFileSelectorPanelTest, ARebuildKeepsTheListUnlessItsWidthChanges)
{
    ASSERT_NE(Selector(), nullptr);
    ClickRow(0);
    // A list made again would have lost its selection.
    const auto kept = [&] { return Column(0) != nullptr && Column(0)->isRowSelected(0); };
    panel->RebuildScriptUI(true);
    EXPECT_TRUE(kept()) << "the same list";

    // A compiled script declares its selector anew; with a width of 0, the
    // standard width, the new list then stays over rebuilds too.
    ASSERT_NO_FATAL_FAILURE(Compile(Script(0)));
    panel->RebuildScriptUI(true);
    EXPECT_FALSE(kept()) << "declared again";
    ClickRow(0);
    panel->RebuildScriptUI(true);
    EXPECT_TRUE(kept());
    ASSERT_NO_FATAL_FAILURE(Compile(Script(200)));
    panel->RebuildScriptUI(true);
    ASSERT_NE(Selector(), nullptr);
    EXPECT_FALSE(kept()) << "made again for the new width";
    EXPECT_EQ(Rows(0).size(), 4u);
}

// The file the script names shows in its new list, and once more in the
// kept list at the next rebuild although the user went to a folder since;
// after that the list stays where the user left it.
TEST_F(ScriptFileSelectorPanelTest, TheScriptsFileShowsInTheNewListAndOnceMoreInTheKeptOne)
{
    std::string text = Script(150);
    text.insert(text.find("end on\n"), "set_control_par_str(get_ui_id($fs), $CONTROL_PAR_FILEPATH, \"" +
                                            (sounds / "c.wav").string() + "\")\n");
    ASSERT_NO_FATAL_FAILURE(Compile(text));
    const auto selected = [&] {
        std::vector<int32_t> rows;
        for (int32_t row = 0; Column(0) != nullptr && row < Column(0)->getRowCount(); ++row)
            if (Column(0)->isRowSelected(row)) rows.push_back(row);
        return rows;
    };
    panel->RebuildScriptUI(true);
    EXPECT_EQ(selected(), std::vector<int32_t>{3}) << "c.wav in the new list";
    // The folder "more": no file picked.
    ClickRow(0);
    ASSERT_EQ(selected(), std::vector<int32_t>{0});
    panel->RebuildScriptUI(true);
    EXPECT_EQ(selected(), std::vector<int32_t>{3}) << "shown again in the kept list";
    ClickRow(0);
    panel->RebuildScriptUI(true);
    EXPECT_EQ(selected(), std::vector<int32_t>{0}) << "where the user left it";
}

// A file that arrives in the folder shows once the script writes the
// folder again, the same folder as before.
TEST_F(ScriptFileSelectorPanelTest, TheScriptWritingItsFolderAgainReadsTheFolderAfresh)
{
    ASSERT_NO_FATAL_FAILURE(Compile(Script(150, sounds.string())));
    panel->RebuildScriptUI(true);
    ASSERT_EQ(Rows(0), (std::vector<std::string>{"more", "a.wav", "b.wav", "c.wav"}));
    std::ofstream(sounds / "d.wav", std::ios::binary) << editor_panel_test::sineWavBytes();
    panel->RebuildScriptUI(true);
    EXPECT_EQ(Rows(0).size(), 4u) << "an unchanged list is kept as it was read";

    ASSERT_NO_FATAL_FAILURE(ClickRescan());
    EXPECT_EQ(Rows(0), (std::vector<std::string>{"more", "a.wav", "b.wav", "c.wav", "d.wav"}));
}

// A callback naming a folder that is not the instrument's own (a system
// folder, one that climbs out, a link out) leaves the list as it was and
// says why on the status line.
TEST_F(ScriptFileSelectorPanelTest, AFolderOutsideTheInstrumentsLeavesTheListAsItWas)
{
    const testing_support::TempFolder elsewhere;
    std::filesystem::create_symlink(elsewhere.path(), folder.path() / "out");
    for (const std::string& outside : {std::string("/etc"), (sounds / ".." / "..").string(),
                                       (folder.path() / "out").string()}) {
        SCOPED_TRACE(outside);
        ASSERT_NO_FATAL_FAILURE(Compile(Script(150, outside)));
        panel->RebuildScriptUI(true);
        ASSERT_EQ(Rows(0), (std::vector<std::string>{"more", "a.wav", "b.wav", "c.wav"}));
        engine->SlotOperations().Status().SetStatusText("");
        ASSERT_NO_FATAL_FAILURE(ClickRescan());
        EXPECT_EQ(Rows(0), (std::vector<std::string>{"more", "a.wav", "b.wav", "c.wav"}));
        EXPECT_EQ(engine->SlotOperations().Status().GetStatusText(),
                  "$CONTROL_PAR_BASEPATH: the folder lies outside the instrument's folders!");
    }
}

// Each file type lists its own files, whatever the letter case of their
// extensions, with its icon: a note for MIDI files, a table for script
// arrays, none for audio files. A picked file hands the script its path,
// its name and its name without extension, and runs the callback.
TEST_F(ScriptFileSelectorPanelTest, EachFileTypeListsItsFilesWithItsIconAndAPickHandsOnThreeTexts)
{
    // The program's own types, script arrays among them, as at its start.
    const bool registered = OV::GP::FileKind::find("Script Array") != nullptr;
    if (!registered) RegisterApplicationFileTypes();
    struct Unregister {
        bool due;
        ~Unregister()
        {
            if (due) UnregisterApplicationFileTypes();
        }
    } unregister{!registered};
    for (const char* name : {"KICK.WAV", "Kick 01.wav", "groove.MID", "steps.qza"})
        std::ofstream(sounds / name, std::ios::binary) << editor_panel_test::sineWavBytes();
    struct Case {
        const char* type;
        std::vector<std::string> rows;
        int32_t icon;
        const char* picture;
    };
    const Case cases[] = {
        {"$OV_FILE_TYPE_MIDI", {"more", "groove.MID"}, 3, "script-panel-file-selector-midi"},
        {"$OV_FILE_TYPE_ARRAY", {"more", "steps.qza"}, 4, "script-panel-file-selector-arrays"},
        {"$OV_FILE_TYPE_AUDIO", {"more", "a.wav", "b.wav", "c.wav", "Kick 01.wav", "KICK.WAV"}, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        std::string text = Script(150);
        const std::string audio = "$OV_FILE_TYPE_AUDIO";
        text.replace(text.find(audio), audio.size(), c.type);
        ASSERT_NO_FATAL_FAILURE(Compile(text));
        panel->RebuildScriptUI(true);
        ASSERT_EQ(Rows(0), c.rows);
        QL::QLFolderListControl* list = Column(0);
        EXPECT_EQ(list->getRowIconA(0), QL::QLFolderListControl::kFolderFrame);
        for (int32_t row = 1; row < list->getRowCount(); ++row) EXPECT_EQ(list->getRowIconA(row), c.icon) << row;
        if (c.picture != nullptr) {
            ASSERT_NO_FATAL_FAILURE(ExpectEditView(c.picture, 360));
        }
    }

    std::string text = Script(150);
    const std::string said = "set_text($said, fs_get_filename(get_ui_id($fs), 1))";
    text.replace(text.find(said), said.size(),
                 "set_text($said, fs_get_filename(get_ui_id($fs), 2) & \"|\" & fs_get_filename(get_ui_id($fs), 1) & "
                 "\"|\" & fs_get_filename(get_ui_id($fs), 0))");
    ASSERT_NO_FATAL_FAILURE(Compile(text));
    panel->RebuildScriptUI(true);
    ASSERT_EQ(Rows(0)[4], "Kick 01.wav");
    ClickRow(4);
    Render(33, 660);
    Tick();
    EXPECT_EQ(Said(), (sounds / "Kick 01.wav").string() + "|Kick 01.wav|Kick 01");
}

} // namespace
} // namespace script_file_selector_panel_test
