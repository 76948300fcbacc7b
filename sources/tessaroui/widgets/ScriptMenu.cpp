/*
 * Sets up a button that opens a menu and updates its state font after events in one code range,
 * once the base has handled them.
 */
#include "tessaroui/widgets/ScriptMenu.h"

#include "uia/WindowEvents.h"

ScriptMenu::ScriptMenu()
{
    SetCaptionFollowsSelection(true);
    setBackgroundMode(3);
    setPictureId(kButtonPicture);
    setHasHoverFrames(true);
    setHasPressedFrames(true);
    setTextInsetLeft(6);
    setTextInsetRight(0);
    setTextInsetBottom(2);
    setToggles(false);
    setDoubleClickAsClick(true);
    setClickMode(kToggle);
}

bool ScriptMenu::onEvent(int32_t event, void* record, intptr_t extra)
{
    const bool handled = ButtonMenuControlWrapper::onEvent(event, record, extra);
    // The base has already run, so the font is chosen from the button state this event left
    // behind. Codes outside 1000 to 1099 leave the font alone.
    if (event >= 1000 && event <= 1099) stateFont.Apply();
    return handled || event == OV::UIA::WindowEvent::kMouseMove;
}

void ScriptMenu::BindFont(BEngineOperations* engine, int32_t instrumentIndex, int32_t scriptSlot, int32_t controlIndex,
                          ScriptStateFont::FontMapper mapper)
{
    stateFont.Bind(engine, instrumentIndex, scriptSlot, controlIndex, std::move(mapper));
}
