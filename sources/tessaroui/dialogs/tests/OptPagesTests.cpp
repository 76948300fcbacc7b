// The options dialog's Interface, Handling, Load / Import, Engine, DFD and
// Search DB pages on the program's own forms and a real engine: what the
// user sets goes into the settings at once, the pages show what is stored,
// the DFD override re-prepares the engine's streaming when a drag ends, and
// the Search DB page edits the database folders and asks for an update.

#include "engine/core/BFormManager.h"
#include "engine/face/BStorageOperations.h"
#include "engine/parblocks/BParSrcMode.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/BPath.h"
#include "formats/files/DatabaseFolders.h"
#include "formats/files/UserFolders.h"
#include "formats/patch/tests/PatchFileTestSupport.h"
#include "gp/MessageBox.h"
#include "tessaroui/dialogs/OptAppearanceForm.h"
#include "tessaroui/dialogs/OptDFDForm.h"
#include "tessaroui/dialogs/OptDialog.h"
#include "tessaroui/dialogs/OptEngineForm.h"
#include "tessaroui/dialogs/OptHandlingForm.h"
#include "tessaroui/dialogs/OptLoadSaveForm.h"
#include "tessaroui/dialogs/OptPageControls.h"
#include "tessaroui/dialogs/OptSearchDBForm.h"
#include "tessaroui/database/DatabaseMaintenance.h"
#include "tessaroui/dialogs/CustomFileDialog.h"
#include "vux/core/src/lists/ListControl2.h"
#include "tessaroui/dialogs/tests/DialogTestEnvironment.h"
#include "tslibs/attributedb/FileTypeProxy.h"
#include "uia/BMessage.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SelectorControl.h"
#include "vux/core/src/controls/TextEditControl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace opt_pages_tests {

// What the Interface page asks of the front end.
class SizeResetRecorder : public BFormManager {
public:
    // Counts the requests and resizes nothing, so a test can tell one request from none or two.
    void ResetMainWindowSize() override { ++resets; }
    int32_t resets = 0;
};

// BAppSettings::Get() hands out one object shared by the whole process, and the pages write to it
// at once. The fixture therefore copies it before a test and puts the copy back afterwards, and a
// test may set any field without restoring it. State kept outside that object is not covered by
// the copy.
class OptPagesTest : public PatchFileTest, protected dialog_test_support::DialogTestWorld {
protected:
    void SetUp() override
    {
        PatchFileTest::SetUp();
        SetUpWorld();
        RegisterOptionsDialogTypes();
        // Taken before a test body runs, so the copy holds none of the values the tests store.
        saved_ = std::make_unique<BAppSettings>(BAppSettings::Get());
        // The boxes go to the handler outside the message service.
        BMessage::DestroyMessageService();
        // Answers OK to each box without waiting for a user and keeps its text, so a test can
        // compare what was said or count the boxes. The handler captures this, so it must be taken
        // out again before the fixture goes.
        OV::GP::setMessageBoxHandler([this](std::string_view text, int32_t, int32_t, int32_t, const char*) {
            said_.emplace_back(text);
            return OV::GP::kButtonOK;
        });
    }
    void TearDown() override
    {
        OV::GP::setMessageBoxHandler({});
        // The dialog was given pointers to the resources and the engine, so it goes before the
        // world is torn down. It also goes before the settings are put back, so nothing it might
        // write on its way out can survive.
        dialog_.reset();
        // SetUp destroyed the message service; this starts one again on the current thread for
        // whatever runs next.
        BMessage::StartService(std::this_thread::get_id(), "Tessaro");
        BAppSettings::Get() = *saved_;
        TearDownWorld();
        PatchFileTest::TearDown();
    }
    // The dialog's constructor takes no page number, so the page to show is passed through the
    // stored index. Index and type have to agree: 0 is OptAppearanceForm, 1 OptEngineForm, 2
    // OptHandlingForm, 3 OptLoadSaveForm, 4 OptSearchDBForm and 5 OptDFDForm. The page belongs to
    // the dialog, so the reference returned is good until the next Open or TearDown.
    template <class Page> Page& Open(int32_t page)
    {
        BAppSettings::Get().idxCurOptionPane = page;
        // Without this, the new dialog would be built while the old one still exists, because the
        // assignment below destroys the old one last.
        dialog_.reset();
        dialog_ = std::make_unique<OptDialog>(&resources_, engine_.get());
        EXPECT_TRUE(dialog_->IsReady());
        auto* shown = dynamic_cast<Page*>(dialog_->form().GetPage());
        EXPECT_NE(shown, nullptr);
        return *shown;
    }
    // The user flips the switch.
    static void Flip(OptSubForm& page, int32_t id)
    {
        // ASSERT_NE leaves just this helper; the calling test goes on with the failure recorded.
        auto* box = dynamic_cast<OV::VUX::SwitchControl*>(page.findControl(id));
        ASSERT_NE(box, nullptr) << id;
        // The state changes before the notice goes out, so a handler that reads the control finds
        // the new value. Push buttons such as Add and Remove are driven the same way.
        box->setState(box->getState() != 0 ? 0 : 1);
        box->notifyListeners(OV::VUX::ControlNotice::kValueChanged, nullptr, false);
    }
    // The user chooses the menu's entry with that label.
    static void Choose(OptSubForm& page, int32_t id, const std::string& label)
    {
        ButtonMenuControlWrapper* menu = OptMenu(page, id);
        ASSERT_NE(menu, nullptr) << id;
        OV::VUX::PopupMenu& popup = menu->GetPopupMenu();
        // The label must match exactly, including the blanks many entries end with.
        for (int32_t index = 0; index < popup.itemCount(); ++index)
            if (popup.getItem(index)->label == label) {
                // Clears the earlier choice first, so the chosen index is the one selection the
                // page can find.
                popup.clearSelection();
                popup.setSelectedIndex(index);
                // A state of 0 marks an entry without a tick, which is left alone. Otherwise 1 is
                // ticked and 2 is unticked, and choosing the entry swaps them, as a click would.
                const int32_t checked = popup.getItemChecked(index);
                if (checked != 0) popup.setItemChecked(index, checked == 1 ? 2 : 1);
                // The page's handler is called directly, after selection and tick are in place,
                // with no notice record.
                page.onControlEvent(id, OV::VUX::ControlNotice::kValueChanged, nullptr);
                return;
            }
        FAIL() << "no entry " << label;
    }
    static std::string Caption(OptSubForm& page, int32_t id)
    {
        // A missing menu gives a text no caption has, so the comparison in the test fails instead
        // of the test crashing. FieldText does the same for a missing field.
        ButtonMenuControlWrapper* menu = OptMenu(page, id);
        return menu != nullptr ? menu->getText() : "<none>";
    }
    static std::vector<std::string> Labels(OptSubForm& page, int32_t id)
    {
        std::vector<std::string> labels;
        if (ButtonMenuControlWrapper* menu = OptMenu(page, id))
            for (int32_t index = 0; index < menu->GetPopupMenu().itemCount(); ++index)
                labels.push_back(menu->GetPopupMenu().getItem(index)->label);
        return labels;
    }
    static std::string FieldText(OptSubForm& page, int32_t id)
    {
        auto* field = dynamic_cast<OV::VUX::TextEditControl*>(page.findControl(id));
        return field != nullptr ? field->getText() : "<none>";
    }

    std::unique_ptr<BAppSettings> saved_;
    std::unique_ptr<OptDialog> dialog_;
    std::vector<std::string> said_;
};

TEST_F(OptPagesTest, TheHandlingPagesSwitchesEditsAndSoloButtonsWriteTheirSettings)
{
    BAppSettings& settings = BAppSettings::Get();
    settings.soloMode = 5;
    auto& page = Open<OptHandlingForm>(2);
    // A mode the buttons do not know lights neither.
    EXPECT_FALSE(OptSwitchIsOn(page, OptHandlingForm::kSoloInPlaceId));
    EXPECT_FALSE(OptSwitchIsOn(page, OptHandlingForm::kSoloLatchId));
    // Latch stores 1 and in-place stores 0. The two act as a pair: lighting one puts the other
    // out.
    Flip(page, OptHandlingForm::kSoloLatchId);
    EXPECT_EQ(settings.soloMode, 1);
    EXPECT_TRUE(OptSwitchIsOn(page, OptHandlingForm::kSoloLatchId));
    Flip(page, OptHandlingForm::kSoloInPlaceId);
    EXPECT_EQ(settings.soloMode, 0);
    EXPECT_FALSE(OptSwitchIsOn(page, OptHandlingForm::kSoloLatchId));

    // The pointers lead into the live settings object, so reading through them after a flip shows
    // what the page has just written.
    struct Case {
        int32_t id;
        bool* setting;
    };
    for (const Case& c : {Case{OptHandlingForm::kKeyboardMidiId, &settings.useKBForMIDI},
                          Case{OptHandlingForm::kDoubleClickLoadsId, &settings.doubleClickOnSampleCreatesInstrument},
                          Case{OptHandlingForm::kFilesFirstId, &settings.showFilesBeforeFoldersInBrowser}}) {
        SCOPED_TRACE(c.id);
        // The starting value is read, not assumed, as this test does not set these three fields.
        const bool before = *c.setting;
        Flip(page, c.id);
        EXPECT_EQ(*c.setting, !before);
    }
    // The flags are compared as a whole: after all the flips above, a refresh of the browser views
    // is the one thing asked for.
    EXPECT_EQ(page.GetResultFlags(), OptSubForm::kRefreshBrowserViews);

    auto* velocity = dynamic_cast<BasicValueEdit*>(page.findControl(OptHandlingForm::kVelocityId));
    ASSERT_NE(velocity, nullptr);
    EXPECT_EQ(OptValueOf(page, OptHandlingForm::kVelocityId, -1), 100);
    // 300 is above 127, the highest MIDI velocity, so the value must be limited before it reaches
    // the settings.
    velocity->subForm->valueEdit->setValue(OV::VUX::AlphaNumericalValue::fromInt(300), true, 0, nullptr, false);
    // Held to its range.
    EXPECT_EQ(settings.kbForMIDIVelo, 127);
    EXPECT_EQ(OptValueOf(page, OptHandlingForm::kRootKeyId, -1), 60);
}

TEST_F(OptPagesTest, TheChannelMenuTogglesTheKeepEntryWithoutChangingTheMode)
{
    BAppSettings& settings = BAppSettings::Get();
    // 1 is the mode shown as "omni" and 0 the one shown as "1st free". The keep entry sits in the
    // same menu but has a setting of its own.
    settings.midiChannelAssignment = 1;
    settings.keepTs1MIDIChannel = false;
    auto& page = Open<OptHandlingForm>(2);
    EXPECT_EQ(Caption(page, OptHandlingForm::kChannelMenuId), "omni");
    Choose(page, OptHandlingForm::kChannelMenuId, "keep channel from Ts1.x patches ");
    EXPECT_TRUE(settings.keepTs1MIDIChannel);
    // The keep entry is at index 3, and 1 means it is ticked.
    EXPECT_EQ(OptMenu(page, OptHandlingForm::kChannelMenuId)->GetPopupMenu().getItemChecked(3), 1);
    // Choosing the same entry again takes the tick away; the mode and the caption must not move
    // with it.
    Choose(page, OptHandlingForm::kChannelMenuId, "keep channel from Ts1.x patches ");
    EXPECT_FALSE(settings.keepTs1MIDIChannel);
    EXPECT_EQ(settings.midiChannelAssignment, 1);
    EXPECT_EQ(Caption(page, OptHandlingForm::kChannelMenuId), "omni");
    Choose(page, OptHandlingForm::kChannelMenuId, "assign 1st free  ");
    EXPECT_EQ(settings.midiChannelAssignment, 0);
    EXPECT_EQ(Caption(page, OptHandlingForm::kChannelMenuId), "1st free");
}

TEST_F(OptPagesTest, TheInterfacePageWritesItsSwitchesAndAsksForARestartOnALanguage)
{
    BAppSettings& settings = BAppSettings::Get();
    auto& page = Open<OptAppearanceForm>(0);
    // The empty code first (the program's catalogues add their languages; the
    // running program's test picks one).
    ASSERT_FALSE(Labels(page, OptAppearanceForm::kLanguageMenuId).empty());
    EXPECT_EQ(Labels(page, OptAppearanceForm::kLanguageMenuId).front(), "Automatic");
    EXPECT_EQ(Caption(page, OptAppearanceForm::kLanguageMenuId), "Automatic");
    // Choosing the language already in use brings up the restart message too, unlike the cores
    // menu, which stays quiet when the count is unchanged.
    Choose(page, OptAppearanceForm::kLanguageMenuId, "Automatic");
    EXPECT_EQ(said_, std::vector<std::string>{"Please close and restart Tessaro\nfor the changes to become effective."});
    for (const auto& [id, setting] :
         {std::pair{OptAppearanceForm::kMappingOnKeyboardId, &settings.showMappingOnMasterKB},
          std::pair{OptAppearanceForm::kAutoRefreshBrowserId, &settings.autoRefreshBrowserX},
          std::pair{OptAppearanceForm::kOnlySelectedGroupsId, &settings.onlyDrawSelectedGroupsInMapEditor}}) {
        const bool before = *setting;
        Flip(page, id);
        EXPECT_EQ(*setting, !before) << id;
    }
    SizeResetRecorder frontEnd;
    // The engine gets a pointer to a local object, so it is set back to null before that object
    // goes out of scope.
    engine_->SetFormManager(&frontEnd);
    Flip(page, OptAppearanceForm::kResetSizeId);
    engine_->SetFormManager(nullptr);
    EXPECT_EQ(frontEnd.resets, 1);
}

TEST_F(OptPagesTest, TheLoadImportPageShowsTheDocumentsFolderWhileNoBasePathIsStored)
{
    BAppSettings& settings = BAppSettings::Get();
    // "@" stands for no stored base path; the field then shows the documents folder in the
    // platform's own path style, which is why the expected text is formatted the same way.
    settings.defaultSampleBasePath = "@";
    auto& page = Open<OptLoadSaveForm>(3);
    std::string documents;
    GetDocumentsFolder().FormatPlain(documents, BPath::kStyleNative);
    EXPECT_EQ(FieldText(page, OptLoadSaveForm::kBasePathId), documents);
    auto* label = dynamic_cast<OV::VUX::LabelControl*>(page.findControl(OptLoadSaveForm::kReplaceMultiLabelId));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getText(), "Show \"Replace Multi\" dialog");
    const bool before = settings.saveChunkPathsRelative;
    Flip(page, OptLoadSaveForm::kRelativePathsId);
    EXPECT_EQ(settings.saveChunkPathsRelative, !before);
}

// With 24 processors the menu stops at 16 cores; a stored 20 selects none and
// the button keeps its own caption; one processor takes the row away.
TEST_F(OptPagesTest, TheCoresMenuFollowsTheProcessorCount)
{
    BAppSettings& settings = BAppSettings::Get();
    settings.numCPUs = 20;
    auto& page = Open<OptEngineForm>(1);
    // Filled by hand with a fixed count, so the result does not depend on the machine the test
    // runs on.
    page.FillCoresMenu(24);
    const std::vector<std::string> labels = Labels(page, OptEngineForm::kCoresMenuId);
    // "off" stands for one core and the rest run from 2 to 16, which makes 1 + 15 = 16 entries.
    ASSERT_EQ(labels.size(), 16u);
    EXPECT_EQ(labels.front(), "off  ");
    EXPECT_EQ(labels[1], "2 cores  ");
    EXPECT_EQ(labels.back(), "16 cores  ");
    EXPECT_EQ(Caption(page, OptEngineForm::kCoresMenuId), "cores");
    EXPECT_TRUE(page.findControl(OptEngineForm::kCoresMenuId)->isVisible());

    Choose(page, OptEngineForm::kCoresMenuId, "4 cores  ");
    EXPECT_EQ(settings.numCPUs, 4);
    EXPECT_EQ(said_.size(), 1u);
    // The same count again asks nothing.
    Choose(page, OptEngineForm::kCoresMenuId, "4 cores  ");
    EXPECT_EQ(said_.size(), 1u);

    page.FillCoresMenu(1);
    EXPECT_FALSE(page.findControl(OptEngineForm::kCoresMenuId)->isVisible());
    EXPECT_FALSE(page.findControl(OptEngineForm::kCoresLabelId)->isVisible());
}

TEST_F(OptPagesTest, TheEnginePagesVolumeButtonsAskForARestartOnlyOnAChange)
{
    BAppSettings& settings = BAppSettings::Get();
    settings.defaultVolume = 600;
    auto& page = Open<OptEngineForm>(1);
    EXPECT_TRUE(OptSwitchIsOn(page, OptEngineForm::kMinus6dBId));
    // Flip turns the lit button off, but its volume is already the stored one. The page has to
    // light it again and say nothing, or neither button would show the current volume.
    Flip(page, OptEngineForm::kMinus6dBId);
    EXPECT_TRUE(said_.empty());
    EXPECT_TRUE(OptSwitchIsOn(page, OptEngineForm::kMinus6dBId));
    Flip(page, OptEngineForm::kZerodBId);
    EXPECT_EQ(settings.defaultVolume, 0);
    EXPECT_EQ(said_.size(), 1u);
    EXPECT_FALSE(OptSwitchIsOn(page, OptEngineForm::kMinus6dBId));

    // The modes are bits that can be combined. 8 is 1 << 3, so the entry at index 3 has to be
    // ticked.
    settings.midiOutMode = 1 | 8;
    // Opening again destroys the first dialog, so page must not be used from here on.
    auto& again = Open<OptEngineForm>(1);
    EXPECT_EQ(OptMenu(again, OptEngineForm::kMidiOutMenuId)->GetPopupMenu().getItemChecked(3), 1);
    // Both entries start ticked, so choosing them clears both bits and leaves 0, for which the
    // button shows its prompt instead of a mode.
    for (const char* ticked : {"GUI keyboard  ", "incoming CC's  "})
        Choose(again, OptEngineForm::kMidiOutMenuId, ticked);
    EXPECT_EQ(settings.midiOutMode, 0);
    EXPECT_EQ(Caption(again, OptEngineForm::kMidiOutMenuId), "choose options");
    Choose(again, OptEngineForm::kOfflineQualityMenuId, "same as realtime  ");
    EXPECT_EQ(settings.interpQualityOffline, 3);
    EXPECT_EQ(Caption(again, OptEngineForm::kOfflineQualityMenuId), "like realtime");
    Choose(again, OptEngineForm::kOverloadMenuId, "medium (start killing voices if CPU load is high)  ");
    EXPECT_EQ(settings.overloadVoiceKillMode, 2);
    EXPECT_EQ(Caption(again, OptEngineForm::kOverloadMenuId), "medium");
}

TEST(OptDFDSizes, ThePageTruncatesItsSliderPosition)
{
    struct Case {
        float position;
        int32_t size;
    };
    // The slider has 40 sizes in steps of 6144, numbered 0 to 39. Position 0.5 gives 0.5 * 39 =
    // 19.5, cut to 19, and (19 + 1) * 6144 = 122880; rounding up would give 129024. Positions
    // outside 0 to 1 are held to the ends.
    for (const Case& c : {Case{0.0f, 6144}, Case{0.5f, 122880}, Case{1.0f, 245760}, Case{-3.0f, 6144}, Case{9.0f, 245760}}) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(OptDFDForm::SizeOfPosition(c.position), c.size);
    }
    // The way back: 61440 / 6144 is 10, so it is step 9 of 39.
    EXPECT_FLOAT_EQ(OptDFDForm::PositionOfSize(61440), 9.0f / 39.0f);
}

// A drag shows every step and reaches the engine where it ends, only while
// the override is on: a streamed zone keeps its preload size until then.
TEST_F(OptPagesTest, TheDFDSliderReachesTheEngineWhereADragEndsWhileTheOverrideIsOn)
{
    BAppSettings& settings = BAppSettings::Get();
    settings.overrideInstDFD = false;
    settings.overrideInstPreloadSize = 61440;
    folder_.write("tone.wav", Pcm16WavBytes(44100, 1, 44100, [](int i, int) { return (i % 100) * 200; }));
    BProgram* program = engine_->GetRack()->CreateProgram(0);
    ASSERT_NE(program, nullptr);
    ASSERT_EQ(program->AddGroup(), 0);
    // Source mode and preload size are set before the sample is loaded, because the load already
    // prepares it for streaming with them. The check for 12288 below relies on that.
    program->GetGroup(0)->sourceMode.sourceMode = BParSrcMode::kDFD;
    program->dfdChannelPreloadSize = 12288;
    BZone* zone = program->GetZone(program->AddZone(0));
    ASSERT_NE(zone, nullptr);
    ASSERT_EQ(LoadZoneSample(nullptr, program, *zone, PathOf("tone.wav"), false, true, nullptr, nullptr, true), 0);
    ASSERT_EQ(zone->GetSample()->streaming, 1);
    // Asks the zone for its sample on each call, so no sample pointer is held while the engine
    // prepares the streaming anew. Without a sample it gives -1, which no expected size equals.
    const auto preload = [&] { return zone->GetSample() != nullptr ? zone->GetSample()->info.readAheadSize : -1; };
    EXPECT_EQ(preload(), 12288);

    auto& page = Open<OptDFDForm>(5);
    auto* label = dynamic_cast<OV::VUX::LabelControl*>(page.findControl(OptDFDForm::kSizeLabelId));
    ASSERT_NE(label, nullptr);
    // 61440 / 1024 = 60, so the label counts a kB as 1024 bytes.
    EXPECT_EQ(label->getText(), "60.00 kB");
    // One move within a drag: a value notice with the new position. The end of the drag is a
    // separate notice, sent by release.
    const auto step = [&](float position) {
        OV::VUX::SelectorNoticeRecord notice;
        notice.value = position;
        page.onControlEvent(OptDFDForm::kSliderId, OV::VUX::ControlNotice::kValueChanged, &notice);
    };
    const auto release = [&] {
        page.onControlEvent(OptDFDForm::kSliderId, OV::VUX::ControlNotice::kGestureEnded, nullptr);
    };
    // The last position counts: 0.0 gives 6144. The size is stored and shown even with the
    // override off, but the engine is left alone.
    for (const float position : {0.2f, 0.6f, 0.0f}) step(position);
    release();
    EXPECT_EQ(settings.overrideInstPreloadSize, 6144);
    EXPECT_EQ(label->getText(), "6.00 kB");
    EXPECT_EQ(preload(), 12288) << "the override is off";

    // Switching the override on applies the stored size at once, without another drag.
    Flip(page, OptDFDForm::kOverrideId);
    EXPECT_TRUE(settings.overrideInstDFD);
    EXPECT_EQ(preload(), 6144);
    for (const float position : {0.3f, 0.7f, 1.0f}) step(position);
    EXPECT_EQ(label->getText(), "240.00 kB");
    EXPECT_EQ(preload(), 6144) << "not before the drag ends";
    release();
    EXPECT_EQ(settings.overrideInstPreloadSize, 245760);
    EXPECT_EQ(preload(), 245760);

    // Switched off it re-prepares too, the instrument with its own size.
    Flip(page, OptDFDForm::kOverrideId);
    EXPECT_FALSE(settings.overrideInstDFD);
    EXPECT_EQ(preload(), 12288);
}

// The Search DB page: its switches write their settings, the samples' one
// registering the sample kinds with the database or taking them away; Add
// appends the folder chosen, refuses one inside a listed folder with the
// covered message and changes nothing when cancelled; Remove takes the selected
// row's folder out of the configured and the active lists; Update notes the
// request for the database tab and asks the front end to show it.
TEST_F(OptPagesTest, TheSearchDBPageEditsTheFoldersAndAsksTheDatabaseTabForAnUpdate)
{
    BAppSettings& settings = BAppSettings::Get();
    settings.searchDbCustomFolders.clear();
    // The active folders are a list apart from the configured ones, so clearing the setting has no
    // effect on them until it is applied.
    ApplyDatabaseFolders();
    settings.dbSearchSamples = false;
    const bool addFiles = settings.addFilesToDB;
    auto& page = Open<OptSearchDBForm>(4);
    ASSERT_FALSE(OptSwitchIsOn(page, OptSearchDBForm::kSamplesId));
    // Samples on: the database knows their kinds at once (no database thread here).
    Flip(page, OptSearchDBForm::kSamplesId);
    Flip(page, OptSearchDBForm::kAddFilesId);
    EXPECT_TRUE(settings.dbSearchSamples);
    EXPECT_EQ(settings.addFilesToDB, !addFiles);
    // The test creates no such files, so the lookup has to answer from the name alone.
    EXPECT_NE(OV::DB::proxyForFile("/s/take.wav"), nullptr);
    EXPECT_NE(OV::DB::proxyForFile("/s/loop.rx2"), nullptr);
    Flip(page, OptSearchDBForm::kSamplesId);
    EXPECT_EQ(OV::DB::proxyForFile("/s/take.wav"), nullptr);

    std::filesystem::create_directories(folder_.path() / "Sounds" / "Keys");
    std::filesystem::create_directories(folder_.path() / "More");
    std::string answer;
    // Stands in for the loop that would wait for the user while the folder dialog is open. It
    // finds the dialog being shown, answers it and returns. It reads answer at that moment, so the
    // test sets answer before pressing Add; an empty one means cancel.
    OV::UIA::setNestedLoopRunner([&](const OV::UIA::LoopCondition&) {
        CustomFileDialog* dialog = CustomFileDialog::Showing();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->GetKind(), CustomFileDialog::kKindLocateFolder);
        if (answer.empty()) return dialog->finish(false);
        dialog->pathEdit()->setText(answer);
        dialog->finish(true);
    });
    const auto rows = [&] {
        std::vector<std::string> texts;
        OV::VUX::ListControl2* list = page.GetList();
        for (int32_t row = 0; list != nullptr && row < list->getRowCount(); ++row)
            texts.push_back(list->getCellText(row, 0));
        return texts;
    };
    const auto plain = [&](const char* relative) {
        std::string text;
        BPath::FromFileSystemPath(folder_.path() / relative, true).FormatPlain(text, BPath::kStyleNative);
        return text;
    };
    // The empty list says so, until a folder is in it.
    const auto noteShown = [&] {
        int32_t shown = 0;
        for (int32_t line = 0; line < OptSearchDBForm::kEmptyNoteLines; ++line)
            if (const OV::VUX::Control* note = page.findControl(OptSearchDBForm::kFirstEmptyNoteId + line))
                shown += note->isVisible() ? 1 : 0;
        return shown;
    };
    EXPECT_EQ(noteShown(), OptSearchDBForm::kEmptyNoteLines);
    // "Sounds" and "More" are appended, "Sounds/Keys" lies inside the first and is refused, and
    // the empty entry cancels. That leaves two rows and one message.
    for (const char* chosen : {"Sounds", "More", "Sounds/Keys", ""}) {
        SCOPED_TRACE(chosen);
        answer = *chosen != '\0' ? (folder_.path() / chosen).string() : std::string();
        Flip(page, OptSearchDBForm::kAddId);
    }
    EXPECT_EQ(said_, std::vector<std::string>{OptSearchDBForm::kCoveredText});
    EXPECT_EQ(rows(), (std::vector<std::string>{plain("Sounds"), plain("More")}));
    ASSERT_EQ(GetActiveDatabaseFolders().size(), 2u);
    // The result is an index into the active folders, or -1 when none contains the path. "Keys"
    // beside "Sounds" is in neither folder, while "Sounds/Keys" is in the first, index 0.
    EXPECT_EQ(PathOf("Keys").FindContainingDatabaseFolder(), -1);
    EXPECT_EQ(PathOf("Sounds/Keys").FindContainingDatabaseFolder(), 0);

    Flip(page, OptSearchDBForm::kRemoveId);
    EXPECT_EQ(rows().size(), 2u) << "no row selected: nothing removed";
    page.GetList()->setRowSelected(0, true, true);
    Flip(page, OptSearchDBForm::kRemoveId);
    EXPECT_EQ(rows(), std::vector<std::string>{plain("More")});
    EXPECT_EQ(noteShown(), 0);
    EXPECT_EQ(settings.searchDbCustomFolders.size(), 1u);
    // The active list follows the removal at once, with no call to ApplyDatabaseFolders here.
    EXPECT_EQ(PathOf("Sounds/Keys").FindContainingDatabaseFolder(), -1);

    // Asked before the press too, so a request left over from elsewhere cannot pass for this one.
    EXPECT_FALSE(TakeDatabaseUpdateRequest());
    Flip(page, OptSearchDBForm::kUpdateId);
    EXPECT_NE(page.GetResultFlags() & OptSubForm::kShowDatabaseTab, 0);
    EXPECT_TRUE(TakeDatabaseUpdateRequest());
    EXPECT_FALSE(TakeDatabaseResetRequest());
    page.GetList()->setRowSelected(0, true, true);
    Flip(page, OptSearchDBForm::kRemoveId);
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(noteShown(), OptSearchDBForm::kEmptyNoteLines);
    // The active folders and the registered file kinds live outside the settings object, so the
    // copy TearDown puts back does not undo them. They are emptied here for the tests that follow.
    settings.searchDbCustomFolders.clear();
    ApplyDatabaseFolders();
    OV::DB::clearFileTypeProxies();
}

// Reset and Scan asks first: Cancel leaves everything as it was, OK notes
// the reset for the database tab.
TEST_F(OptPagesTest, TheSearchDBPagesResetAsksBeforeItIsNoted)
{
    auto& page = Open<OptSearchDBForm>(4);
    // Both rounds use the same page, so Cancel goes first: a flag raised by OK could otherwise
    // still be set when Cancel is checked.
    for (const int32_t button : {OV::GP::kButtonCancel, OV::GP::kButtonOK}) {
        SCOPED_TRACE(button);
        said_.clear();
        // Replaces the fixture's handler, which can answer nothing but OK. It refers to this
        // round's button, so each round installs its own.
        OV::GP::setMessageBoxHandler([&](std::string_view text, int32_t, int32_t, int32_t, const char*) {
            said_.emplace_back(text);
            return button;
        });
        Flip(page, OptSearchDBForm::kResetId);
        EXPECT_EQ(said_, std::vector<std::string>{OptSearchDBForm::kResetQuestion});
        EXPECT_EQ(TakeDatabaseResetRequest(), button == OV::GP::kButtonOK);
        EXPECT_EQ(page.GetResultFlags() & OptSubForm::kShowDatabaseTab,
                  button == OV::GP::kButtonOK ? OptSubForm::kShowDatabaseTab : 0);
    }
    // A reset is noted as a reset alone, not as an update as well.
    EXPECT_FALSE(TakeDatabaseUpdateRequest());
}

} // namespace opt_pages_tests
