#pragma once
// The rack's host of one slot's header: it picks the header form by what the
// slot holds and whether it is minimised, and keeps the header panel it
// shows so that the rack reaches it, also through the wrapper form of a full
// instrument header. UI thread only.

#include "vux/core/src/containers/SubFormControl.h"

#include <cstdint>

class BEngineOperations;
class InstHeaderBase;

class InstHeaderBaseSFC : public OV::VUX::SubFormControl {
public:
    static constexpr const char* kTypeName = "InstHeaderBaseSFC";
    static const char* getTypeName() { return kTypeName; }

    struct FormChoice {
        int32_t formId = 0;
        const char* typeName = nullptr;
    };
    // By the slot's kind (1 one instrument, 2 a bank); formId 0 for any other kind.
    static FormChoice ChooseForm(int32_t slotKind, bool minimised);
    // A host, not yet attached, for the slot's header as the engine holds the
    // slot now, the header at program index slot x 128; null for an empty slot
    // or one outside the rack.
    static InstHeaderBaseSFC* CreateForSlot(const BEngineOperations& engine, int32_t slot, int32_t controlId);

    OV::VUX::Form* createForm() override;

    // Null until the header exists. Setting it gives it the program index.
    InstHeaderBase* GetModule() const { return module_; }
    void SetModule(InstHeaderBase* module);
    void SetProgramIndex(int32_t programIndex);
    int32_t GetProgramIndex() const { return programIndex_; }
    // For a full instrument header (form 160) only: its performance view
    // shown or hidden, and the frame's size (0 x 0 for other headers).
    void ShowPerformanceView(bool show, int32_t programIndex, int32_t scriptSlot);
    OV::UIA::Size ComputeSize(bool tabs);
    // The instrument's picture (-1 none) behind its header, its top `offset`
    // pixels above the header's; nothing for a bank's.
    void SetBanner(int32_t pictureId, int32_t offset);
    // The rack page form that holds this host.
    OV::VUX::Form* GetRackForm() const { return rackForm_; }
    void SetRackForm(OV::VUX::Form* form) { rackForm_ = form; }

private:
    InstHeaderBase* module_ = nullptr;
    OV::VUX::Form* rackForm_ = nullptr;
    int32_t programIndex_ = -1;
};
