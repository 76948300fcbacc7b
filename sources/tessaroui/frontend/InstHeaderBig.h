#pragma once
// The full header of a slot that holds one instrument (form 134): the
// shared layers with the instrument's name and the edit switch.

#include "tessaroui/frontend/InstHeaderBigBase.h"

class InstHeaderBig : public InstHeaderBigBase {
public:
    static constexpr const char* kTypeName = "InstHeaderBig";
    static constexpr int32_t kFormId = 134;
    static constexpr int32_t kNameEditId = 6;
    static constexpr int32_t kDeleteId = 11;
    static constexpr int32_t kAuxSendsId = 36;

    void initialize() override;
    void RefreshFromEngine() override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    void UpdateState() override;
    // The centre block (read-outs, menus, voice limit) stays centred as the width changes.
    void layoutControls(OV::UIA::Size oldSize) override;

    // In the instrument editor: the delete switch instead of close, minimise and aux.
    void SetShownInEditView(bool shown);
    void ClearEditSwitch();
};
