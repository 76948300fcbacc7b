#pragma once
// The font a script button, switch or menu shows for its state: the script
// sets one per state (off, on, hover, pressed, disabled); the engine answers
// them and a mapper turns the script's font ids into toolkit fonts.

#include <cstdint>
#include <functional>

class BEngineOperations;

namespace OV::VUX {
class SwitchControl;
}

struct ScriptStateFont {
    using FontMapper = std::function<uint32_t(int32_t scriptFont)>;

    // Script user-interface control kinds that carry state fonts.
    static constexpr int32_t kButtonKind = 1;
    static constexpr int32_t kMenuKind = 3;
    static constexpr int32_t kSwitchKind = 12;

    // Property codes of the state fonts.
    static constexpr int32_t kOffFont = 52;
    static constexpr int32_t kOnFont = 53;
    static constexpr int32_t kHoverOffFont = 54;
    static constexpr int32_t kHoverOnFont = 55;
    static constexpr int32_t kPressedOffFont = 56;
    static constexpr int32_t kPressedOnFont = 57;
    static constexpr int32_t kDisabledFont = 58;

    // The toolkit fonts when the script set none.
    static constexpr uint32_t kDefaultOnFont = 56;
    static constexpr uint32_t kDefaultOffFont = 69;

    ScriptStateFont(int32_t controlKind, OV::VUX::SwitchControl* owner) : kind(controlKind), control(owner) {}

    void Bind(BEngineOperations* boundEngine, int32_t instrument, int32_t slot, int32_t index, FontMapper mapper);
    // The code whose font the switch's present state shows.
    int32_t StateCode() const;
    // The toolkit font for the present state.
    uint32_t ResolveFont() const;
    // Sets the switch's font; nothing without an engine or for other kinds.
    void Apply();

    BEngineOperations* engine = nullptr;
    int32_t instrumentIndex = 0;
    int32_t scriptSlot = 0;
    int32_t controlIndex = 0;
    const int32_t kind;
    FontMapper fontMapper;
    OV::VUX::SwitchControl* const control;
};
