// The morph map editor on the program's own form 192, driven through its
// controls: maps added with the lowest free id, the rules of the two map
// kinds that keep a map from being left, layers put in and taken out, a
// deleted layer taking its maps along, a removed map's orphaned layers, and
// the re-analysis hand-over.

#include "tessaroui/dialogs/MorphMapDialog.h"
#include "tessaroui/dialogs/tests/DialogTestEnvironment.h"

#include "gp/MessageBox.h"
#include "tessaroui/widgets/ButtonMenuControlWrapper.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/controls/TextEditControl.h"
#include "vux/core/src/lists/ListControl2.h"
#include "vux/core/src/lists/ListEvents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace morph_map_dialog_tests {

using Form = MorphMapDialogForm;

// Drives the editor by calling its event handlers and then looks at the layers and maps it
// changed. The dialog works on the fixture's own vectors, so a test fills them before Open and
// reads them afterwards. Message boxes end in a handler that records the text in said and takes
// its reply from answers.
class MorphMapDialogRun : public dialog_test_support::DialogTestEnvironment {
protected:
    void SetUp() override
    {
        DialogTestEnvironment::SetUp();
        // The boxes straight to the test's handler, not through the service.
        BMessage::DestroyMessageService();
        OV::GP::setMessageBoxHandler([this](std::string_view text, int32_t, int32_t, int32_t, const char*) {
            said.emplace_back(text);
            // With no reply queued the box is answered with OK, so a test queues answers when it
            // needs another button or several in a row.
            if (answers.empty()) return int32_t(OV::GP::kButtonOK);
            const int32_t answer = answers.front();
            answers.pop_front();
            return answer;
        });
        // The ids have gaps and differ from the positions 0, 1 and 2, so mixing up an id with an
        // index shows in the results.
        for (int32_t id : {4, 7, 9}) {
            BDyxMorphGroup& layer = layers.emplace_back();
            layer.id = id;
            layer.name = "layer " + std::to_string(id);
        }
    }
    void TearDown() override
    {
        // The dialog goes first, because it was built on the resources and on the fixture's
        // vectors.
        dialog.reset();
        OV::GP::setMessageBoxHandler({});
        // SetUp stopped the message service, so it is started again before the base class tears
        // down.
        BMessage::StartService(std::this_thread::get_id(), "Tessaro");
        DialogTestEnvironment::TearDown();
    }

    // mapId is the id of the map to show, not its position: with maps 0 and 2, Open(2) shows the
    // map at index 1. The default -1 is used here when there are no maps.
    MorphMapDialog& Open(int32_t mapId = -1)
    {
        dialog = std::make_unique<MorphMapDialog>(&resources_, layers, maps, mapId);
        EXPECT_TRUE(dialog->IsReady());
        return *dialog;
    }
    Form& form() { return dialog->form(); }
    void Press(int32_t id)
    {
        // OK and the edit button are handled by the dialog itself, the other controls by its form,
        // so the notice has to go to the right one of the two.
        if (id == MorphMapDialog::kOkId || id == Form::kEditLayerId)
            dialog->onControlEvent(id, OV::VUX::ControlNotice::kValueChanged, nullptr);
        else
            form().onControlEvent(id, OV::VUX::ControlNotice::kValueChanged, nullptr);
    }
    OV::VUX::ListControl2& List(int32_t id)
    {
        // The id must belong to a list on the form, since the cast result is dereferenced
        // directly.
        return *dynamic_cast<OV::VUX::ListControl2*>(form().findControl(id));
    }
    std::vector<std::string> Rows(int32_t id)
    {
        std::vector<std::string> rows;
        for (int32_t r = 0; r < List(id).getRowCount(); ++r) rows.push_back(List(id).getCellText(r, 0));
        return rows;
    }
    // Selects the row of the layer in the list, as a click does.
    void Pick(int32_t list, int32_t layerId)
    {
        // A row carries its layer's id as user data. If the layer is not in the list, no row is
        // selected, but the notice is still sent.
        for (int32_t r = 0; r < List(list).getRowCount(); ++r)
            if (List(list).getRowUserData(r) == layerId) List(list).setRowSelected(r, true, false);
        form().onControlEvent(list, OV::VUX::ListNotice::kRowSelected, nullptr);
    }
    // Goes through the name field and the button as a user would, so the dialog may refuse;
    // callers check the size of maps to see whether one was added.
    void AddMap(const std::string& name)
    {
        dynamic_cast<OV::VUX::TextEditControl*>(form().findControl(Form::kNameId))->setText(name);
        Press(Form::kNewMapId);
    }
    std::string MenuCaption()
    {
        auto* menu = dynamic_cast<ButtonMenuControlWrapper*>(form().findControl(Form::kMapMenuId));
        // The caption is the label of the menu's selected item; without such an item the result is
        // "".
        const OV::VUX::PopupMenu::Item* item = menu->GetPopupMenu().getItem(menu->GetPopupMenu().selectedIndex());
        return item != nullptr ? item->label : "";
    }
    // Returns the latest text and forgets the earlier ones too, so the next check sees just the
    // boxes shown after this call.
    std::string Said()
    {
        const std::string last = said.empty() ? "" : said.back();
        said.clear();
        return last;
    }

    // Edited in place by the dialog. The tests hold no copies and read these two vectors after
    // each action.
    std::vector<BDyxMorphGroup> layers;
    std::vector<BDyxMorphMap> maps;
    std::deque<int32_t> answers;
    std::vector<std::string> said;
    std::unique_ptr<MorphMapDialog> dialog;
};

TEST_F(MorphMapDialogRun, WithoutMapsOnlyANewMapActsAndOkEndsAtOnce)
{
    Open();
    EXPECT_EQ(MenuCaption(), "<no morph maps defined>");
    EXPECT_TRUE(form().findControl(Form::kCoverId)->isVisible());
    EXPECT_FALSE(form().findControl(MorphMapDialog::kCancelId)->isVisible());
    EXPECT_EQ(Rows(Form::kAvailableListId), (std::vector<std::string>{"layer 4", "layer 7", "layer 9"}));
    EXPECT_FALSE(form().findControl(Form::kDeleteLayerId)->isEnabled());
    Pick(Form::kAvailableListId, 7);
    EXPECT_TRUE(form().findControl(Form::kDeleteLayerId)->isEnabled());
    // With no map to receive it, the picked layer goes nowhere and no map is created for it.
    Press(Form::kPutId);
    EXPECT_TRUE(maps.empty());

    AddMap("");
    EXPECT_EQ(Said(), "Please supply a name for the new morph map");
    EXPECT_TRUE(maps.empty());
    Press(MorphMapDialog::kOkId);
    EXPECT_EQ(dialog->GetResult(), MorphMapDialog::kOk);
    // Without maps the dialog still ends with OK, and the current map is reported as kNoMap
    // instead of an index.
    EXPECT_EQ(dialog->GetCurrentMap(), Form::kNoMap);
}

// Follows one map through both kinds. The layer limits are checked when the user tries to leave
// the map, not when layers are put in or the kind is changed.
TEST_F(MorphMapDialogRun, AVelocityMapHoldsOneLayerAndAnArticulationMapTwoOrMore)
{
    Open();
    AddMap("Soft");
    ASSERT_EQ(maps.size(), 1u);
    // With no maps yet, the lowest free id is 0.
    EXPECT_EQ(maps[0].id, 0);
    EXPECT_EQ(maps[0].mapType, BDyxMorphMap::kVelocityMap);
    EXPECT_EQ(MenuCaption(), "Soft");
    EXPECT_FALSE(form().findControl(Form::kCoverId)->isVisible());

    // Two layers in a velocity map: OK and a new map are refused.
    for (int32_t id : {4, 9}) {
        Pick(Form::kAvailableListId, id);
        Press(Form::kPutId);
    }
    EXPECT_EQ(Rows(Form::kInMapListId), (std::vector<std::string>{"layer 4", "layer 9"}));
    EXPECT_EQ(Rows(Form::kAvailableListId), (std::vector<std::string>{"layer 7"}));
    Press(MorphMapDialog::kOkId);
    EXPECT_EQ(Said(), "only one morph layer allowed for velocity map!");
    // A result of 0 means the dialog has not ended.
    EXPECT_EQ(dialog->GetResult(), 0);
    AddMap("Other");
    EXPECT_EQ(Said(), "only one morph layer allowed for velocity map!");
    // Adding a map would leave the current one, so the same rule applies and the refusal comes
    // before anything is added.
    EXPECT_EQ(maps.size(), 1u);

    // As an articulation map the two pass; with one taken out it is refused.
    Press(Form::kArticulationId);
    EXPECT_EQ(maps[0].mapType, BDyxMorphMap::kArticulationMap);
    Pick(Form::kInMapListId, 4);
    Press(Form::kTakeId);
    // The remaining layers close up: {4, 9} without 4 becomes {9, kNoLayer}, with no hole at the
    // front.
    EXPECT_EQ(maps[0].layerIds[0], 9);
    EXPECT_EQ(maps[0].layerIds[1], BDyxMorphMap::kNoLayer);
    Press(MorphMapDialog::kOkId);
    EXPECT_EQ(Said(), "at least two morph layers needed for articulation map!");
    Pick(Form::kAvailableListId, 7);
    Press(Form::kPutId);
    Press(MorphMapDialog::kOkId);
    // Said() emptied the record above, so this proves that the last OK raised no box.
    EXPECT_TRUE(said.empty());
    EXPECT_EQ(dialog->GetResult(), MorphMapDialog::kOk);
    EXPECT_EQ(dialog->GetCurrentMap(), 0);
}

TEST_F(MorphMapDialogRun, NewIdsFillGapsAndAFullMapTakesNoMoreLayers)
{
    for (int32_t id : {0, 2}) {
        BDyxMorphMap& map = maps.emplace_back();
        map.id = id;
        map.name = "map " + std::to_string(id);
        map.mapType = BDyxMorphMap::kArticulationMap;
        // Puts layer 4 in every place, which leaves no kNoLayer entry for another layer to take.
        map.layerIds.fill(4);
    }
    Open(2);
    EXPECT_EQ(MenuCaption(), "map 2");
    // This is the position in maps, not the id: map 2 is the second entry.
    EXPECT_EQ(dialog->GetCurrentMap(), 1);
    Pick(Form::kAvailableListId, 7);
    Press(Form::kPutId);
    EXPECT_EQ(std::count(maps[1].layerIds.begin(), maps[1].layerIds.end(), 7), 0) << "all 64 places are used";
    AddMap("Between");
    ASSERT_EQ(maps.size(), 3u);
    // Ids 0 and 2 are taken, so the new map gets 1. It is still appended at the end, so the vector
    // is not ordered by id.
    EXPECT_EQ(maps[2].id, 1);
    EXPECT_EQ(MenuCaption(), "Between");
}

TEST_F(MorphMapDialogRun, ADeletedLayerTakesItsMapsAndARemovedMapKeepsSharedLayers)
{
    const auto map = [this](int32_t id, std::vector<int32_t> ids) {
        BDyxMorphMap& made = maps.emplace_back();
        made.id = id;
        made.name = "map " + std::to_string(id);
        // One layer makes a velocity map and several an articulation map, so each map starts out
        // within the rule of its kind.
        made.mapType = ids.size() == 1 ? BDyxMorphMap::kVelocityMap : BDyxMorphMap::kArticulationMap;
        made.layerIds.fill(BDyxMorphMap::kNoLayer);
        std::copy(ids.begin(), ids.end(), made.layerIds.begin());
    };
    map(0, {4, 7});
    map(1, {7});
    map(2, {9});
    Open(0);
    // Layer 7, in maps 0 and 1: asked with the longer text, both maps go.
    Pick(Form::kInMapListId, 7);
    Press(Form::kDeleteLayerId);
    // Compares the first 53 characters, exactly the length of the expected text, and leaves the
    // rest of the message open.
    EXPECT_EQ(Said().substr(0, 53), "the selected morph layer is referenced by one or more");
    ASSERT_EQ(layers.size(), 2u);
    // Map 0 goes although it also held layer 4; containing the deleted layer is enough.
    ASSERT_EQ(maps.size(), 1u);
    EXPECT_EQ(maps[0].id, 2);
    // The shown map was deleted, so the menu moves on to the one that is left.
    EXPECT_EQ(MenuCaption(), "map 2");

    // Map 2 removed and orphans deleted: layer 9 is in no other map and goes,
    // layer 4 stays (it was in no map of its own).
    answers = {OV::GP::kButtonOK, OV::GP::kButtonYes};
    Press(Form::kRemoveMapId);
    // Said() cleared the record before, so these are exactly the two questions, in the order in
    // which the queued OK and Yes answer them.
    EXPECT_EQ(said, (std::vector<std::string>{"really remove morph map?\nreferencing filter modules will be bypassed",
                                              "Should orphaned morph-layers be deleted?"}));
    EXPECT_TRUE(maps.empty());
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0].id, 4);
    EXPECT_EQ(MenuCaption(), "<no morph maps defined>");
}

TEST_F(MorphMapDialogRun, ARemovedMapsLayerThatAnotherMapUsesStaysAndEditHandsOverTheLayer)
{
    for (int32_t id : {0, 1}) {
        BDyxMorphMap& made = maps.emplace_back();
        made.id = id;
        made.name = "map " + std::to_string(id);
        made.mapType = BDyxMorphMap::kVelocityMap;
        made.layerIds.fill(BDyxMorphMap::kNoLayer);
        // Both maps use layer 9, so removing map 0 does not orphan it, even though the deletion of
        // orphans is answered with Yes.
        made.layerIds[0] = 9;
    }
    Open(0);
    answers = {OV::GP::kButtonOK, OV::GP::kButtonYes};
    Press(Form::kRemoveMapId);
    ASSERT_EQ(maps.size(), 1u);
    EXPECT_EQ(layers.size(), 3u) << "layer 9 is still in map 1";
    // A cancelled question changes nothing.
    answers = {OV::GP::kButtonCancel};
    // Cancel is the reply to the first question, so the remaining map is kept.
    Press(Form::kRemoveMapId);
    EXPECT_EQ(maps.size(), 1u);

    Press(Form::kEditLayerId);
    EXPECT_EQ(dialog->GetResult(), 0) << "nothing selected";
    Pick(Form::kAvailableListId, 7);
    Press(Form::kEditLayerId);
    EXPECT_EQ(dialog->GetResult(), MorphMapDialog::kEditLayer);
    // The selected layer is handed over by its id 7, not by its row in the list.
    EXPECT_EQ(dialog->GetLayerId(), 7);
}

} // namespace morph_map_dialog_tests
