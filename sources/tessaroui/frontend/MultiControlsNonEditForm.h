#pragma once
// The rack's header strip in the list view: the multi's name, which a
// committed edit renames (Escape gives the name back); stepping to the
// previous or next multi file of the multi's folder; the four rack pages; and
// the aux sends and small headers of the page's slots; the quick-load list of
// multis and the multi script's panel. It keeps no engine
// object and reads the rack through its owner. UI thread only.

#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/forms/Form.h"

#include <cstdint>

class Multi;

namespace OV::VUX {
class TextEditControl;
}

class MultiControlsNonEditForm : public OV::VUX::Form, public OV::VUX::ControlListener {
public:
    static constexpr const char* kTypeName = "MultiControlsNonEditForm";
    static constexpr int32_t kNameEditId = 6;
    static constexpr int32_t kPreviousMultiId = 2;
    static constexpr int32_t kNextMultiId = 4;
    static constexpr int32_t kFirstPageId = 15;
    static constexpr int32_t kAuxSendsId = 19;
    static constexpr int32_t kSmallHeadersId = 8;
    static constexpr int32_t kMultiScriptId = 22;
    static constexpr int32_t kQuickLoadListId = 1000;
    // A lit switch's text is bold.
    static constexpr uint32_t kLitFont = 4;
    static constexpr uint32_t kPlainFont = 1;

    void initialize() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

    // The name field shows the rack's multi name, the current page's switch is lit.
    void Refresh();
    void SetOwner(Multi* owner) { owner_ = owner; }

    // The previous or next multi file beside the current one, round the ends
    // of the folder. A modified rack is asked about first and No keeps it;
    // the engine is resumed before any message shows. True when loaded.
    bool LoadNeighbourMulti(bool forward);

private:
    OV::VUX::TextEditControl* nameEdit_ = nullptr;
    Multi* owner_ = nullptr;
};
