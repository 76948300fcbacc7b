#pragma once
// The glide panel of a group's modulators (form 171) on the modulator frame:
// the speed knob and the mode menu, speed or time; no Mod switch. UI thread
// only.

#include "tessaroui/editor/GroupIntModBaseModule.h"

#include <cstdint>

class GroupGlideModule : public GroupIntModBaseModule {
public:
    static constexpr const char* kTypeName = "GroupGlideModule";
    static constexpr int32_t kFormId = 171;
    static constexpr int32_t kSpeedKnobId = 2;
    static constexpr int32_t kModeMenuId = 19;

    GroupGlideModule();
    void initialize() override;
    void RefreshFromEngine() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
};
