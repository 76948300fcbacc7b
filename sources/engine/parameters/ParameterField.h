#pragma once
// A located parameter field: where an id's value is stored, in which width,
// and the note value that syncs it to the tempo. The readers and writers by
// id share these locators, so that both directions reach the same field.

#include <cstdint>

class BNoteValue;
class BParFX;

enum class BFieldType : uint8_t {
    kNone,
    kFloat,     // continuous value, converted through the descriptor
    kRawFloat,  // a float setting, exchanged as its 32 bits
    kInt32,
    kInt16,     // exchanged as a sign-extended int32
    kUInt16,    // exchanged as an int32
    kLowByte,   // the low byte of an int32 field, exchanged as int32
    kIntFloat,  // a float field exchanged as an int32
    kBool,      // exchanged as one byte 0 or 1
    kByte,      // exchanged as one byte
    kByteAsInt, // a byte field exchanged as an int32
    kInvertedBool,  // a bool holding the inverse of the exchanged byte
    kInvertedByte,  // a byte holding the inverse of the exchanged byte
    kUnitCode,  // the unit code of `noteValue`, which syncs `syncedValue`
};

struct BParameterField {
    BFieldType type = BFieldType::kNone;
    void* pointer = nullptr;
    BNoteValue* noteValue = nullptr;  // the tempo sync of the value, or null
    int32_t requiredType = 0;         // the effect type the family needs; 0 = any
    float* syncedValue = nullptr;     // kUnitCode: the stored value the note value syncs

    bool IsValid() const { return type != BFieldType::kNone && pointer != nullptr; }

    static BParameterField Of(float* p, BNoteValue* nv = nullptr, int32_t type = 0)
    {
        return {BFieldType::kFloat, p, nv, type, nullptr};
    }
    static BParameterField Of(int32_t* p, int32_t type = 0) { return {BFieldType::kInt32, p, nullptr, type, nullptr}; }
    static BParameterField Of(bool* p, int32_t type = 0) { return {BFieldType::kBool, p, nullptr, type, nullptr}; }
    static BParameterField Of(uint8_t* p, int32_t type = 0) { return {BFieldType::kByte, p, nullptr, type, nullptr}; }
    static BParameterField Of(int16_t* p, int32_t type = 0) { return {BFieldType::kInt16, p, nullptr, type, nullptr}; }
    static BParameterField Of(uint16_t* p, int32_t type = 0) { return {BFieldType::kUInt16, p, nullptr, type, nullptr}; }
    static BParameterField Raw(float* p, int32_t type = 0) { return {BFieldType::kRawFloat, p, nullptr, type, nullptr}; }
    static BParameterField AsInt(float* p, int32_t type = 0) { return {BFieldType::kIntFloat, p, nullptr, type, nullptr}; }
    static BParameterField ByteAsInt(uint8_t* p) { return {BFieldType::kByteAsInt, p, nullptr, 0, nullptr}; }
    static BParameterField Inverted(bool* p) { return {BFieldType::kInvertedBool, p, nullptr, 0, nullptr}; }
    static BParameterField Inverted(uint8_t* p) { return {BFieldType::kInvertedByte, p, nullptr, 0, nullptr}; }
    static BParameterField Unit(BNoteValue* nv, float* value, int32_t type = 0)
    {
        return {BFieldType::kUnitCode, nv, nv, type, value};
    }
};

// The continuous value of an effect id (25 to 408) inside a slot block,
// whichever effect the slot holds now; requiredType names the effect the
// family belongs to. Ids 295 and 296 to 303 reach the send level they share
// with 288 and 287 to 294. Invalid for other ids.
BParameterField LocateEffectValue(BParFX& fx, int32_t id);

// A setting of an effect block (ids 560 to 656), with the entry index of the
// surround panner's speaker ids (607 to 613, 0 to 15). Invalid for other ids
// and for an entry outside 0 to 15. requiredType is 0 for the settings that
// exist whatever the slot holds. Ids 615, 619, 638 to 641 and 648 are the
// unit codes of the tempo-syncable values.
BParameterField LocateEffectSetting(BParFX& fx, int32_t id, int32_t entry);

// Whether a Filter of the sub-type has the filter id (25 to 62).
bool FilterSubTypeHasId(int32_t subType, int32_t id);
