#pragma once
// The morph map editor, "Create morph map": adds and removes an instrument's
// morph maps, sets a map's kind, puts layers into a map and takes them out,
// deletes layers, and hands one layer to the re-analysis. It edits the two
// lists it is given in place; the caller writes them back. UI thread.

#include "engine/patch/BDyxMorphGroup.h"
#include "engine/patch/BDyxMorphMap.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/forms/Form.h"
#include "vux/core/src/frames/Dialog.h"

#include <cstdint>
#include <vector>

class ButtonMenuControlWrapper;

namespace OV::VUX {
class ListControl2;
class ResourceManager;
} // namespace OV::VUX

class MorphMapDialogForm : public OV::VUX::Form, public OV::VUX::ControlListener {
public:
    static constexpr int32_t kFormId = 192;
    static constexpr int32_t kCoverId = 1;
    static constexpr int32_t kNameId = 16;
    static constexpr int32_t kMapMenuId = 19;
    static constexpr int32_t kVelocityId = 28;
    static constexpr int32_t kArticulationTextId = 32;
    static constexpr int32_t kArticulationId = 33;
    static constexpr int32_t kAvailableListId = 38;
    static constexpr int32_t kInMapTextId = 39;
    static constexpr int32_t kAvailableTextId = 40;
    static constexpr int32_t kPutId = 41;
    static constexpr int32_t kTakeId = 42;
    static constexpr int32_t kNewMapId = 43;
    static constexpr int32_t kRemoveMapId = 44;
    static constexpr int32_t kDeleteLayerId = 45;
    static constexpr int32_t kEditLayerId = 46;
    static constexpr int32_t kInMapListId = 47;
    static constexpr int32_t kNoMap = -1;

    MorphMapDialogForm(std::vector<BDyxMorphGroup>& layers, std::vector<BDyxMorphMap>& maps, int32_t mapId)
        : layers_(layers), maps_(maps), mapId_(mapId)
    {
    }

    void initialize() override;
    void release() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

    int32_t GetCurrentMap() const { return current_; }
    // The layer of the selected row, the available list first; -1 for none.
    int32_t GetSelectedLayer() const;
    // Whether the current map may be left: a velocity map holds one layer, an
    // articulation map two or more. Tells why not.
    bool ValidateCurrentMap();

    void FillMapMenu(int32_t index);
    void SelectMap(int32_t index);
    void FillLists();
    void AddMap();
    void RemoveLayer();
    void RemoveMap();
    void PutLayer();
    void TakeLayer();
    void SetMapType(int32_t type);

private:
    void UpdateLayerButtons();
    void SetRadios(bool velocity);
    static int32_t SelectedValue(const OV::VUX::ListControl2* list);

    std::vector<BDyxMorphGroup>& layers_;
    std::vector<BDyxMorphMap>& maps_;
    int32_t mapId_;
    int32_t current_ = kNoMap;
    ButtonMenuControlWrapper* menu_ = nullptr;
    OV::VUX::ListControl2* inMap_ = nullptr;
    OV::VUX::ListControl2* available_ = nullptr;
};

class MorphMapDialog : public OV::VUX::Dialog, public OV::VUX::ControlListener {
public:
    static constexpr const char* kTitle = "Create morph map";
    static constexpr int32_t kOkId = 29;
    static constexpr int32_t kCancelId = 30;
    static constexpr int32_t kOk = 1;
    static constexpr int32_t kEditLayer = 3;

    MorphMapDialog(OV::VUX::ResourceManager* resources, std::vector<BDyxMorphGroup>& layers,
                   std::vector<BDyxMorphMap>& maps, int32_t mapId);
    ~MorphMapDialog() override;

    // The dialog that exists now (the one a modal run shows); null when none.
    static MorphMapDialog* Showing();

    bool IsReady() const { return formLoaded_; }
    MorphMapDialogForm& form() { return form_; }
    // kOk, kEditLayer, or 0 for any other ending.
    int32_t GetResult() const { return result_; }
    int32_t GetCurrentMap() const { return form_.GetCurrentMap(); }
    int32_t GetLayerId() const { return layerId_; }

    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

private:
    MorphMapDialogForm form_;
    int32_t result_ = 0;
    int32_t layerId_ = -1;
    bool formLoaded_ = false;
};
