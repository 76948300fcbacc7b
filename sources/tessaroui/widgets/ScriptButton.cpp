/*
 * Sets up a toggling switch and reapplies the state's font and face colour after each mouse event,
 * once the base class has updated the state.
 */
#include "tessaroui/widgets/ScriptButton.h"

#include "uia/WindowEvents.h"

ScriptButton::ScriptButton(int32_t controlKind) : stateFont(controlKind, this)
{
    setBackgroundMode(3);
    setHasHoverFrames(true);
    setHasPressedFrames(true);
    setTextInsetLeft(6);
    setTextInsetRight(6);
    setTextInsetBottom(0);
    setToggles(true);
    setDoubleClickAsClick(true);
    setClickMode(kClickOnRelease);
}

bool ScriptButton::onEvent(int32_t event, void* record, intptr_t extra)
{
    const bool handled = SwitchControl::onEvent(event, record, extra);
    // The state (pressed, hovered, on) may have changed with any mouse event.
    if (event >= 1000 && event <= 1099) ApplyStateFont();
    // Moves are reported as handled even when the base class did not take them.
    return handled || event == OV::UIA::WindowEvent::kMouseMove;
}

void ScriptButton::ApplyStateFont()
{
    stateFont.Apply();
    // An on colour of 0 means that no face colours are set, and the background is left alone.
    if (onFace_ != 0) setBackgroundColor(getState() > 0 ? onFace_ : offFace_);
}

void ScriptButton::SetFaceColours(uint32_t off, uint32_t on)
{
    offFace_ = off;
    onFace_ = on;
    // Applied at once, so the new colours show without waiting for a mouse event.
    ApplyStateFont();
}

void ScriptButton::BindFont(BEngineOperations* engine, int32_t instrumentIndex, int32_t scriptSlot,
                            int32_t controlIndex, ScriptStateFont::FontMapper mapper)
{
    stateFont.Bind(engine, instrumentIndex, scriptSlot, controlIndex, std::move(mapper));
}

void ScriptButton::UpdateSize()
{
    fitToPicture();
    invalidate(0);
}
