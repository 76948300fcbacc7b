#pragma once
// The speaker cabinet's panel: the frame and controls of its layout, and the
// cabinet chooser, whose size, name and picture follow the engine's cabinet
// index (parameter 593) on every refresh and tick. UI thread only.

#include "tessaroui/editor/EffectControlsModule.h"

#include <cstdint>
#include <string>

struct EffectControlsLayout;

class CabModule : public EffectControlsModule {
public:
    static constexpr int32_t kCabinetCount = 11;
    static constexpr int32_t kPictureLabelId = 1;
    static constexpr int32_t kPreviousButtonId = 4;
    static constexpr int32_t kNextButtonId = 5;
    static constexpr int32_t kSizeLabelId = 7;
    static constexpr int32_t kNameLabelId = 8;

    struct Cabinet {
        const char* size;
        const char* name;
        const char* microphone;
        int32_t pictureFrame;
    };
    // The row shown for a stored index: below 0 the first, past the end the last.
    static const Cabinet& CabinetOf(int32_t index);
    // "Chief V-30 (Back)".
    static std::string NameText(const Cabinet& cabinet);

    using EffectControlsModule::EffectControlsModule;

    void initialize() override;
    void RefreshFromEngine() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;

private:
    void showCabinet();
    void stepCabinet(int32_t step);
};

EffectControlsModule* MakeCabinetPanel(const EffectControlsLayout& layout, bool instrumentLevel);
