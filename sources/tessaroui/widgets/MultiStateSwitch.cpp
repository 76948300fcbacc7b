/*
 * Lets the base switch handle each event or change first and then picks the font, so the pick sees
 * the state that change left behind. The presets only fill the slot table.
 */
#include "tessaroui/widgets/MultiStateSwitch.h"

bool MultiStateSwitch::onEvent(int32_t event, void* record, intptr_t extra)
{
    const bool handled = SwitchControl::onEvent(event, record, extra);
    pickFont();
    return handled;
}

void MultiStateSwitch::setEnabled(bool enabled)
{
    SwitchControl::setEnabled(enabled);
    pickFont();
}

void MultiStateSwitch::SetInverseState(int32_t flag)
{
    setState(flag == 0 ? 1 : 0);
    pickFont();
}

void MultiStateSwitch::ApplyFontPreset1()
{
    fonts = {132, 134, 134, 126, 126, 134, 142};
}

void MultiStateSwitch::ApplyFontPreset2()
{
    fonts = {132, 134, 134, 134, 134, 134, 142};
}

// Disabled wins over pressed, and pressed over hover. With preset 1, an enabled, pressed switch
// that is on takes slot 3, font 126.
void MultiStateSwitch::pickFont()
{
    const bool on = !isOff();
    int32_t slot = on ? kOn : kOff;
    if (!isEnabled())
        slot = kDisabled;
    else if (getPressedCount() != 0)
        slot = on ? kPressedOn : kPressedOff;
    else if (getHoverCount() != 0)
        slot = on ? kHoverOn : kHoverOff;
    const int32_t id = fonts[static_cast<size_t>(slot)];
    // The comparison avoids setting the same font again on every event.
    if (id != 0 && static_cast<uint32_t>(id) != getFontId()) setFontId(static_cast<uint32_t>(id));
}
