// The panel base's own behaviour: refreshes asked for while hidden, the
// selection frame with Delete, the value hint at the window's left edge and
// which preset files a panel takes.

#include "tessaroui/panels/Module.h"
#include "tessaroui/panels/ModuleHost.h"
#include "tessaroui/frontend/TessaroFormManager.h"

#include "formats/files/UserFolders.h"
#include "testing/TempFolder.h"

#include "uia/KeyCodes.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/LabelControl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace module_base_test {
namespace {

namespace UIA = OV::UIA;

// These tests drive the panel base through a minimal panel that only counts the calls the base
// makes to it. Events go straight into the panel's onEvent, so no window is needed, and a
// ModuleHost is added where panels must know of each other. The value hint test adds a form
// manager, since that is what shows the overlay. The preset folder tests work on real folders and
// links below a temporary documents folder.
class FramedPanel : public Module {
public:
    bool onControlEvent(int32_t, int32_t, void*) override { return false; }
    void RefreshFromEngine() override
    {
        // A refused call is not counted. The base remembers that one was asked for and calls this
        // method again when the panel is shown.
        if (!CanRefreshNow()) return;
        ++refreshes;
    }
    void DeleteModule() override { ++deletes; }
    void OnSelectionChanged() override { ++selectionChanges; }
    // An empty subfolder gives an empty path, which the base takes to mean that the panel has no
    // presets folder.
    BPath GetPresetSubfolder() override
    {
        BPath folder;
        if (!subfolder.empty()) folder.SetFromString(subfolder);
        return folder;
    }

    // The point is the middle of a 300 by 200 panel, clear of the frame's strips along the edges.
    // The result is the panel's own answer to whether it handled the event.
    bool click()
    {
        UIA::MouseButtonRecord record{150, 100, 0, UIA::kLeftButton, UIA::kButtonDown};
        return onEvent(UIA::WindowEvent::kMouseButton, &record, 0);
    }
    // The code is passed on unmasked, so modifier bits reach the panel's own key check.
    bool key(uint32_t code)
    {
        UIA::KeyRecord record{code};
        return onEvent(UIA::WindowEvent::kKeyDown, &record, 0);
    }
    // The strips have consecutive ids in the order left, top, right, bottom. The result is null
    // when the panel has no frame.
    OV::VUX::LabelControl* strip(int32_t i) const
    {
        return dynamic_cast<OV::VUX::LabelControl*>(findControl(kSelectionFrameFirstId + i));
    }

    int32_t refreshes = 0;
    int32_t deletes = 0;
    int32_t selectionChanges = 0;
    std::string subfolder;
};

TEST(ModuleBase, RefreshesAskedForWhileHiddenRunOnceWhenShown)
{
    FramedPanel panel;
    panel.setVisible(false);
    // Three requests leave one pending refresh, not three.
    for (int32_t i = 0; i < 3; ++i) panel.RefreshFromEngine();
    EXPECT_EQ(panel.refreshes, 0);
    panel.setVisible(true);
    EXPECT_EQ(panel.refreshes, 1);
    panel.setVisible(true);
    EXPECT_EQ(panel.refreshes, 1) << "nothing was pending";
    panel.RefreshFromEngine();
    EXPECT_EQ(panel.refreshes, 2) << "a shown panel refreshes at once";
}

TEST(ModuleBase, OneSelectionFrameShowsAtATimeAndDeleteNeedsItShown)
{
    // Declared before the panels so that it is destroyed after them, as they keep a pointer to it.
    ModuleHost host;
    FramedPanel a;
    FramedPanel b;
    for (FramedPanel* panel : {&a, &b}) {
        panel->SetHost(&host);
        panel->setSize({300, 200});
        panel->EnableSelectionFrame(true);
        panel->EnableSelectionFrame(true);
    }
    ASSERT_TRUE(a.HasSelectionFrame());
    EXPECT_EQ(host.SelectionModules().size(), 2u) << "a second enable adds nothing";
    // The strips follow from the 300 by 200 size: each is 2 thick, and the side strips stand 8 in
    // from the left and right edges. The right one therefore runs from 290 to 292, and the bottom
    // one from 198 to 200.
    EXPECT_EQ(a.strip(0)->getRect(), (OV::GP::Rect{8, 1, 10, 199}));
    EXPECT_EQ(a.strip(1)->getRect(), (OV::GP::Rect{8, 0, 292, 2}));
    EXPECT_EQ(a.strip(2)->getRect(), (OV::GP::Rect{290, 1, 292, 199}));
    EXPECT_EQ(a.strip(3)->getRect(), (OV::GP::Rect{8, 198, 292, 200}));
    a.PlaceSelectionFrame(0, 0, 0, 0, 2);
    EXPECT_EQ(a.strip(0)->getRect(), (OV::GP::Rect{8, 1, 10, 199})) << "the default placement";
    EXPECT_EQ(a.strip(3)->getRect(), (OV::GP::Rect{8, 198, 292, 200}));
    EXPECT_FALSE(a.IsSelectionFrameShown()) << "a new frame starts hidden";

    // Delete and Backspace do nothing while the frame is hidden.
    EXPECT_FALSE(a.key(UIA::kKeyDelete));
    EXPECT_EQ(a.deletes, 0);

    // The click selects the panel but is still reported as unhandled.
    EXPECT_FALSE(a.click());
    EXPECT_TRUE(a.IsSelectionFrameShown());
    b.click();
    EXPECT_TRUE(b.IsSelectionFrameShown());
    EXPECT_FALSE(a.IsSelectionFrameShown()) << "showing one frame hides the others";
    for (int32_t i = 0; i < 4; ++i) EXPECT_FALSE(a.strip(i)->isVisible());
    b.click();
    EXPECT_FALSE(b.IsSelectionFrameShown()) << "a second click hides it";
    // Panel a counts only its own click; losing its frame to b is not reported to it. Panel b
    // counts two, one for showing its frame and one for hiding it.
    EXPECT_EQ(a.selectionChanges, 1);
    EXPECT_EQ(b.selectionChanges, 2);

    // Shows b's frame again, as the keys below need it; this is b's third selection change.
    b.click();
    struct Case {
        uint32_t key;
        bool deletes;
    };
    // Modifier bits above bit 16 do not count.
    const Case cases[] = {{UIA::kKeyDelete, true}, {UIA::kKeyBackspace, true}, {UIA::kKeyDelete | 0x20000u, true},
                          {UIA::kKeyEnter, false}};
    // DeleteModule only counts here, so the panel and its shown frame are still there for the next
    // key.
    for (const Case& c : cases) {
        const int32_t before = b.deletes;
        EXPECT_EQ(b.key(c.key), c.deletes) << c.key;
        EXPECT_EQ(b.deletes, before + (c.deletes ? 1 : 0)) << c.key;
    }

    b.EnableSelectionFrame(false);
    EXPECT_FALSE(b.HasSelectionFrame());
    EXPECT_EQ(b.findControl(Module::kSelectionFrameFirstId), nullptr);
    EXPECT_EQ(host.SelectionModules().size(), 1u);
    b.click();
    // The third change came from the click before the key cases, so this last click added none.
    EXPECT_EQ(b.selectionChanges, 3) << "without a frame a click selects nothing";
}

TEST(ModuleBase, TheValueHintLeftOfTheWindowMovesToItsEdgeWithItsWidth)
{
    TessaroFormManager manager;
    ModuleHost host(nullptr, &manager);
    FramedPanel panel;
    panel.SetHost(&host);
    panel.ShowValueHint({30, 40}, {56, 22}, "-6.0 dB");
    ASSERT_TRUE(manager.isValueOverlayShown());
    // The same text and size are shown again 20 to the left of the window. Clipping the hint there
    // would make it narrower than this width, while moving it keeps the width.
    const int32_t width = manager.valueOverlay().getRect().width();
    panel.ShowValueHint({-20, 40}, {56, 22}, "-6.0 dB");
    EXPECT_EQ(manager.valueOverlay().getRect().left, 0);
    EXPECT_EQ(manager.valueOverlay().getRect().width(), width);
    EXPECT_EQ(manager.valueOverlay().getText(), "-6.0 dB");
    panel.HideValueHint();
    EXPECT_FALSE(manager.isValueOverlayShown());
}

class ModulePresetFolderTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The variable belongs to the whole process, so its old value is kept for TearDown to put
        // back.
        if (const char* saved = std::getenv("XDG_DOCUMENTS_DIR")) saved_ = saved;
        setenv("XDG_DOCUMENTS_DIR", temp_.file("documents").c_str(), 1);
        ForgetUserFolders();
    }
    void TearDown() override
    {
        if (saved_)
            setenv("XDG_DOCUMENTS_DIR", saved_->c_str(), 1);
        else
            unsetenv("XDG_DOCUMENTS_DIR");
        // Comes after the variable is restored, so that the next test does not go on with folders
        // found under the temporary one.
        ForgetUserFolders();
    }

    testing_support::TempFolder temp_;
    // Empty when the variable was not set at all, in which case TearDown removes it rather than
    // setting it to an empty string.
    std::optional<std::string> saved_;
};

TEST_F(ModulePresetFolderTest, OnlyFilesInsideThePanelsOwnFoldersCountAfterLinksAndParentSteps)
{
    FramedPanel panel;
    EXPECT_TRUE(panel.GetPresetFolder(true).IsEmpty()) << "no subfolder, no presets folder";
    EXPECT_TRUE(panel.GetPresetFolder(false).IsEmpty());

    panel.subfolder = "Reverb";
    const std::filesystem::path own = panel.GetPresetFolder(true).ToString();
    ASSERT_EQ(own.filename(), "Reverb");
    ASSERT_EQ(own.parent_path().filename(), "presets");
    const std::filesystem::path other = own.parent_path() / "Delay";
    const std::filesystem::path outside = temp_.path() / "outside";
    // The folders must exist before the links are made inside them. The files in the cases are
    // never created, so the check has to work on paths whose last part does not exist.
    for (const auto& folder : {own, other, outside}) std::filesystem::create_directories(folder);
    // The links cross over: own/escape/hall.qzp really lies in outside and does not count, while
    // outside/alias/hall.qzp really lies in own and does. Comparing the paths as text would get
    // both wrong.
    std::filesystem::create_directory_symlink(outside, own / "escape");
    std::filesystem::create_directory_symlink(own, outside / "alias");

    struct Case {
        std::filesystem::path file;
        bool inside;
    };
    const Case cases[] = {
        {own / "hall.qzp", true},
        {own / "sub" / "room.qzp", true},
        {other / "echo.qzp", false},
        {own / ".." / "Delay" / "echo.qzp", false},
        {own / "escape" / "hall.qzp", false},
        {outside / "alias" / "hall.qzp", true},
        {outside / "hall.qzp", false},
    };
    for (const Case& c : cases) {
        BPath file;
        file.SetFromString(c.file.string());
        EXPECT_EQ(panel.IsInPresetFolder(file), c.inside) << c.file;
    }
}

} // namespace
} // namespace module_base_test
