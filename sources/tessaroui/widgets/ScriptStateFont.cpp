/*
 * Chooses a switch's font from its present state. Apply asks ResolveFont, which gets a property
 * code from StateCode, queries the engine for the script's font and falls back step by step when
 * there is none. Bind supplies the engine and the control's address, then applies at once.
 */
#include "tessaroui/widgets/ScriptStateFont.h"

#include "engine/face/BEngineOperations.h"
#include "engine/control/BEngineServices.h"

#include "vux/core/src/controls/SwitchControl.h"

void ScriptStateFont::Bind(BEngineOperations* boundEngine, int32_t instrument, int32_t slot, int32_t index,
                           FontMapper mapper)
{
    engine = boundEngine;
    instrumentIndex = instrument;
    scriptSlot = slot;
    controlIndex = index;
    fontMapper = std::move(mapper);
    Apply();
}

int32_t ScriptStateFont::StateCode() const
{
    if (!control->isEnabled() && control->hasDisabledFrame()) return kDisabledFont;
    const bool on = !control->isOff();
    // Disabled comes first, then pressed, then hover. A state whose frames the picture lacks is
    // passed over, so a pressed button without pressed frames may show its hover font.
    if (control->getPressedCount() != 0 && control->hasPressedFrames()) return on ? kPressedOnFont : kPressedOffFont;
    if (control->getHoverCount() != 0 && control->hasHoverFrames()) return on ? kHoverOnFont : kHoverOffFont;
    return on ? kOnFont : kOffFont;
}

uint32_t ScriptStateFont::ResolveFont() const
{
    const int32_t code = StateCode();
    const BEngineServices& services = engine->GetServices();
    int32_t font = services.GetScriptControlProperty(instrumentIndex, scriptSlot, kind, controlIndex, code);
    // A font of 0 counts as not set. A hovered, switched-on control without its own font tries the
    // off font, not the on font, before the defaults.
    if (font == 0)
        font = services.GetScriptControlProperty(instrumentIndex, scriptSlot, kind, controlIndex, kOffFont);
    if (font != 0) return fontMapper ? fontMapper(font) : static_cast<uint32_t>(font);
    const bool onState = code == kOnFont || code == kHoverOnFont || code == kPressedOnFont;
    // The disabled code counts as off here, even if the switch is on.
    return onState ? kDefaultOnFont : kDefaultOffFont;
}

void ScriptStateFont::Apply()
{
    // ResolveFont uses the engine unchecked, so this test has to come first.
    if (engine == nullptr || (kind != kButtonKind && kind != kMenuKind && kind != kSwitchKind)) return;
    control->setFontId(ResolveFont());
}
