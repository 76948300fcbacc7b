#pragma once
// A script panel menu: a button menu filled by the script, whose font follows
// the button's state as the script set the state fonts.

#include "tessaroui/widgets/ButtonMenuControlWrapper.h"
#include "tessaroui/widgets/ScriptStateFont.h"

#include <cstdint>

class ScriptMenu : public ButtonMenuControlWrapper {
public:
    static constexpr uint32_t kButtonPicture = 1086;

    ScriptMenu();

    bool onEvent(int32_t event, void* record, intptr_t extra) override;

    void BindFont(BEngineOperations* engine, int32_t instrumentIndex, int32_t scriptSlot, int32_t controlIndex,
                  ScriptStateFont::FontMapper mapper);
    void ApplyStateFont() { stateFont.Apply(); }

    ScriptStateFont stateFont{ScriptStateFont::kMenuKind, this};
};
