/*
 * Declares a compact instrument header that reuses InstHeaderBase and overrides its setup, engine
 * refresh, event handling and state update.
 */
#pragma once
// The minimised one-line header of a slot that holds one instrument (form 148).

#include "tessaroui/frontend/InstHeaderBase.h"

class InstHeaderSmall : public InstHeaderBase {
public:
    static constexpr const char* kTypeName = "InstHeaderSmall";
    static constexpr int32_t kFormId = 148;
    // The methods look controls up by these ids, so they have to agree with the form's layout.
    static constexpr int32_t kNameEditId = 6;
    static constexpr int32_t kChannelLabelId = 4;
    static constexpr int32_t kMidiInLampId = 24;
    static constexpr int32_t kBannerLabelId = 7;

    void initialize() override;
    void RefreshFromEngine() override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    void UpdateState() override;
};
