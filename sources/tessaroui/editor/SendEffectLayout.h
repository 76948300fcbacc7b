#pragma once
// What a send-capable effect's panel binds, a row per effect kind: its knobs
// and unit characters, faders, switches, menus, frame labels, return knob and
// the controls its type menu shows.

#include <cstdint>

// Unused places of the fixed lists hold id 0.
struct SendEffectKnob {
    int32_t id;
    const char* unit;
};
// Entries valued by their place, 0 up.
struct SendEffectMenu {
    int32_t id;
    const char* const* labels;
    int32_t count;
};
// A control shown while the layout's rule menu holds one of the values of
// the mask (bit v: value v), hidden and disabled otherwise.
struct ShownByMenuValue {
    int32_t control;
    uint32_t values;
};
struct SendEffectLayout {
    const char* stem;
    int32_t effectType;
    SendEffectKnob knobs[16] = {};
    // The faders other than the dry and wet ones (Zephlan's offset).
    int32_t faders[2] = {};
    int32_t switches[6] = {};
    SendEffectMenu menus[4] = {};
    // The two decorative labels of the instrument-level frame.
    int32_t frameLabels[2] = {};
    // 0: the panel has no return stage.
    int32_t returnKnob = 0;
    // The menu whose value shows and hides the controls of `shown`; its
    // choice, and a change made elsewhere, re-read the panel at once.
    int32_t ruleMenu = 0;
    ShownByMenuValue shown[14] = {};
    // A rate knob with the tempo menu but no 256th.
    int32_t syncKnob = 0;
    // A switch whose change alters what other knobs show (Spirale's Ultra).
    int32_t rereadSwitch = 0;
    // The Group and Inst classes; the send-capable kinds have one class.
    bool perChain = false;
};
