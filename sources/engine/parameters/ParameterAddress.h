#pragma once
// The address that travels with an engine parameter id (program, group, slot
// and generic index), the value cell both directions exchange, and the pure
// rules that decode ids and addresses: which ids are refused, which chain a
// selector names, which script control a script id names, and which family an
// id belongs to. Nothing here touches an engine.

#include <atomic>
#include <cstdint>
#include <cstring>

// The four forms a value travels in.
enum BParameterValueKind : int32_t {
    kValuePlain = 1,       // the stored value in its own type
    kValueNormalized = 2,  // the control position 0..1
    kValueText = 3,        // a zero-terminated display text
    kValueApplies = 4,     // read only: 1 when the parameter exists for the object
};

// Results of a write by id. The caller learns whether anything was stored.
enum BParameterWriteResult : int32_t {
    kParameterWriteRefusedId = -1,   // the id is refused; nothing happened
    kParameterWriteDone = 0,         // written (or, for ids without a field, the request was carried out)
    kParameterWriteNoObject = 1,     // the address names no object, or the object does not meet the id's condition
    kParameterWriteValueRefused = 2, // the value is not accepted (not a number, infinite, outside the accepted set)
};

// Eight bytes owned by the caller, read in the form that was asked for.
struct BParameterCell {
    alignas(8) unsigned char bytes[8] = {};

    void Clear() { std::memset(bytes, 0, sizeof(bytes)); }

    void SetFloat(float value) { Store(value); }
    void SetInt(int32_t value) { Store(value); }
    void SetByte(uint8_t value) { Store(value); }
    void SetText(const char* text) { Store(text); }
    void SetRaw32(uint32_t value) { Store(value); }

    float GetFloat() const { return Load<float>(); }
    int32_t GetInt() const { return Load<int32_t>(); }
    uint8_t GetByte() const { return Load<uint8_t>(); }
    const char* GetText() const { return Load<const char*>(); }
    uint32_t GetRaw32() const { return Load<uint32_t>(); }

    static BParameterCell Float(float value) { BParameterCell c; c.SetFloat(value); return c; }
    static BParameterCell Int(int32_t value) { BParameterCell c; c.SetInt(value); return c; }
    static BParameterCell Byte(uint8_t value) { BParameterCell c; c.SetByte(value); return c; }
    static BParameterCell Text(const char* text) { BParameterCell c; c.SetText(text); return c; }

private:
    template <class T>
    void Store(T value)
    {
        Clear();
        std::memcpy(bytes, &value, sizeof(T));
    }
    template <class T>
    T Load() const
    {
        T value;
        std::memcpy(&value, bytes, sizeof(T));
        return value;
    }
};

// The parameter a write touched last (ids below 477), for the zone-envelope
// editor and the value popups. Written by the editing and the audio thread.
struct BLastTouchedParameter {
    std::atomic<int32_t> touched{0};
    std::atomic<int32_t> pending{0};
    std::atomic<int32_t> programIndex{-1};
    std::atomic<int32_t> groupIndex{-1};
    std::atomic<int32_t> slotIndex{-1};
    std::atomic<int32_t> genericIndex{-1};
    std::atomic<int32_t> id{-1};
};

// Script-control id blocks: five script slots of 512 controls each.
inline constexpr int32_t ParamIdBlockIndexA = 712;   // knobs
inline constexpr int32_t ParamIdBlockIndexB = 3274;  // sliders
inline constexpr int32_t ParamIdBlockIndexC = 5836;  // switches
inline constexpr int32_t ParamIdBlockIndexD = 8398;  // XY pad coordinates
inline constexpr int32_t kParamIdBlockLength = 2560;
inline constexpr int32_t kScriptControlsPerScript = 512;
inline constexpr int32_t kScriptControlScripts = 5;

// Control kind codes of the script engine.
enum BScriptControlKind : int32_t {
    kScriptKnob = 2,
    kScriptSlider = 9,
    kScriptSwitch = 12,
    kScriptXYPad = 13,
};

struct BScriptControlAddress {
    int32_t kind = 0;
    int32_t scriptSlot = -1;
    int32_t control = -1;
};

// The script control an id and a slot index name; false for an id outside
// the four blocks or a script slot outside 0..4 (no control).
bool DecodeScriptControlId(int32_t id, int32_t slotIndex, BScriptControlAddress& control);
inline bool IsScriptControlId(int32_t id)
{
    return id >= ParamIdBlockIndexA && id < ParamIdBlockIndexD + kParamIdBlockLength;
}

// Negative ids and descriptor rows without conversions are refused.
bool IsParameterIdRefused(int32_t id);

// Output channels are addressed as program index 8192 + channel.
inline constexpr int32_t kOutputProgramBase = 8192;
inline constexpr int32_t kOutputProgramEnd = 8192 + 128;
inline constexpr int32_t kOutputEffectSlots = 4;
inline constexpr int32_t kChainEffectSlots = 8;

// The chain that the low half of an instrument-level generic index selects.
enum class BChainKind : int32_t {
    kMain,      // selectors -1, 0, 1
    kSendOnly,  // selector 2: no chain, only the send slots
    kBus,       // selectors 3..18: bus (selector - 3)
    kAux,       // selector 20
    kNone,      // anything else
};

struct BChainSelection {
    BChainKind chain = BChainKind::kNone;
    int32_t selector = 0;  // the low half as a signed 16-bit number
    int32_t bus = -1;      // 0..15 for kBus
};

BChainSelection DecodeChainSelector(int32_t genericIndex);
// Send-type ids reach the chain slot in place of the send slot for
// selectors 1, 3..18 and 20.
bool SendIdsUseChainSlot(const BChainSelection& selection);

// Halves of the generic index.
inline int32_t GenericLow(int32_t genericIndex) { return genericIndex & 0xFFFF; }
inline int32_t GenericHigh(int32_t genericIndex) { return static_cast<int32_t>(static_cast<uint32_t>(genericIndex) >> 16); }

// Id ranges that steer the side effects of a write.
inline bool IsInsertTypeId(int32_t id) { return (id >= 19 && id <= 322) || (id >= 557 && id <= 632); }
inline bool IsSendTypeId(int32_t id) { return (id >= 325 && id <= 409) || (id >= 635 && id <= 659); }
inline bool IsEffectId(int32_t id) { return IsInsertTypeId(id) || IsSendTypeId(id); }
inline bool IsConvolutionId(int32_t id) { return (id >= 402 && id <= 408) || (id >= 649 && id <= 656); }
inline bool IsSourceId(int32_t id) { return (id >= 2 && id <= 16) || (id >= 529 && id <= 541); }
inline bool FeedsSystemScript(int32_t id)
{
    return id == 492 || (id >= 494 && id <= 498) || id == 533 || (id >= 544 && id <= 554);
}
// Ids that the bus link repeats on all sixteen buses.
inline bool IsBusLinkedId(int32_t id) { return IsInsertTypeId(id) || id == 418 || id == 419 || id == 484; }

// Families of the id catalogue. The family fixes the object an id reaches;
// the family's handler checks its condition.
enum class BParameterFamily : int32_t {
    kNone,
    kSource,          // 2..16
    kEffectFrame,     // 20..22, 557..559
    kFilter,          // 25..62
    kInsertEffect,    // 66..321
    kSendFrame,       // 326..330, 635..637
    kSendEffect,      // 333..408
    kLevel,           // 411..428
    kInternalMod,     // 431..465, 666..688
    kModTarget,       // 469, 472, 473, 697..706
    kGroupSetting,    // 483..502
    kSourceSetting,   // 528..541
    kStartCriteria,   // 544..554
    kEffectSetting,   // 560..632
    kSendSetting,     // 638..656
    kExternalMod,     // 691..694
    kAutomation,      // 708
    kScriptControl,   // 712..10957
};

// The family of an id; kNone for ids that name nothing.
BParameterFamily ClassifyParameterId(int32_t id);
