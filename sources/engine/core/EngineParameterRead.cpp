// Reading engine parameters by id. A read takes no lock and allocates
// nothing, so that script callbacks on the audio thread may call it freely;
// text results live in buffers of the calling thread.

#include "engine/core/BEngine.h"
#include "engine/control/EngineRackQueries.h"
#include "engine/parameters/EngineQueries.h"
#include "engine/parameters/BParValueConversion.h"
#include "engine/control/EngineParameterAccess.h"
#include "engine/parameters/FilterValueConversions.h"
#include "engine/parameters/ParameterDescriptorTable.h"
#include "engine/parameters/ValueDisplay.h"
#include "engine/parameters/ValueDisplayDetail.h"
#include "engine/parblocks/BModCurve.h"
#include "engine/parblocks/BModTable.h"
#include "engine/parblocks/BParFX.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/units/BUnitCreation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t kTextBytes = 256;

// The descriptor texts and the reader's own texts, per thread: a text stays
// valid until the next text read on the same thread.
thread_local char tDescriptorText[kTextBytes];
thread_local char tOwnText[kTextBytes];

using R = BLocateResult;

// Answers one read into one cell. Read tries its paths in a fixed order: refused ids, the two
// composite ids, script controls, ids outside the catalogue, ReadSpecial, and last the field that
// LocateParameterField finds. The first path that answers ends the read, and ReadSpecial must
// leave the cell alone when it returns false, since the field path then fills it. The reader holds
// references to the engine and the caller's cell, so it must not outlive the call that made it.
class ParameterReader {
public:
    // The conversion record is made once from the id, the kind and the tempo at this moment, and
    // Converted uses it for whatever value is found later.
    ParameterReader(BEngine& engine, BParameterCell& cell, int32_t id, int32_t kind)
        : engine_(engine), cell_(cell), id_(id), kind_(kind),
          record_(BParValueConversion::For(id, kind, engine.GetTempoBpm()))
    {
    }

    void Read(int32_t programIndex, int32_t slotIndex, int32_t groupIndex, int32_t genericIndex);

private:
    void ReadComposite(int32_t programIndex, int32_t slotIndex, int32_t groupIndex, int32_t genericIndex);
    bool ReadScriptControl(const BParameterTarget& t);
    bool ReadSpecial(BParameterTarget& t);
    bool ReadModShape(const BParameterTarget& t);
    void ReadField(BParameterTarget& t, const BParameterField& field);
    void ReadContinuous(const BParameterTarget& t, const BParameterField& field);

    void Missing();
    void Unhandled();
    void Converted(float x, const BNoteValue* noteValue = nullptr)
    {
        record_.FromStored(cell_, x, noteValue, tDescriptorText, kTextBytes);
    }
    // Settings give their value whatever the kind; a text is asked for
    // nonetheless, so that a caller never takes a number for a text.
    void Integer(int32_t value);
    void Byte(uint8_t value);
    void RawFloat(float value);
    void OwnText(const char* format, double value);
    void KiloText(float value);

    BEngine& engine_;
    BParameterCell& cell_;
    int32_t id_;
    int32_t kind_;
    BParValueConversion record_;
};

// The answer when the addressed object is not there: an empty text, "applies" 0, or an integer
// zero for the remaining kinds, even where the id would otherwise give a float.
void ParameterReader::Missing()
{
    if (kind_ == kValueText)
        cell_.SetText("");
    else if (kind_ == kValueApplies)
        cell_.SetByte(0);
    else
        cell_.SetInt(0);
}

// The answer when the id has no value to give here although it is valid. It differs from Missing
// in one point: kind kValueApplies gets 1 instead of 0.
void ParameterReader::Unhandled()
{
    if (kind_ == kValueText)
        cell_.SetText("");
    else if (kind_ == kValueApplies)
        cell_.SetByte(1);
    else
        cell_.SetInt(0);
}

void ParameterReader::Integer(int32_t value)
{
    // The number reaches OwnText as a double, which holds any int32_t exactly, so "%.0f" prints it
    // without rounding: -32768 stays "-32768".
    if (kind_ == kValueText)
        OwnText("%.0f", value);
    else
        cell_.SetInt(value);
}

void ParameterReader::Byte(uint8_t value)
{
    if (kind_ == kValueText)
        OwnText("%.0f", value);
    else
        cell_.SetByte(value);
}

void ParameterReader::RawFloat(float value)
{
    if (kind_ == kValueText)
        OwnText("%g", value);
    else
        cell_.SetFloat(value);
}

void ParameterReader::OwnText(const char* format, double value)
{
    std::snprintf(tOwnText, kTextBytes, format, value);
    // snprintf writes the decimal separator of the current C locale, so the text is brought back
    // to a point before it is handed out. Without this step 0.5 could read "0,5" on some systems.
    ValueDisplay::detail::UsePointDecimals(tOwnText);
    cell_.SetText(tOwnText);
}

void ParameterReader::KiloText(float value)
{
    ValueDisplay::FormatParameterValue(tOwnText, kTextBytes, value);
    cell_.SetText(tOwnText);
}

void ParameterReader::Read(int32_t programIndex, int32_t slotIndex, int32_t groupIndex, int32_t genericIndex)
{
    if (IsParameterIdRefused(id_)) {
        // Nothing to read; a text is still a text.
        if (kind_ == kValueText)
            cell_.SetText("");
        else
            cell_.SetInt(0);
        return;
    }
    if (id_ == 472 || id_ == 473) {
        ReadComposite(programIndex, slotIndex, groupIndex, genericIndex);
        return;
    }
    // ResolveParameterTarget takes the group before the slot, the reverse of this method's own
    // order. The last argument is false for a read; the writer passes true.
    BParameterTarget t = ResolveParameterTarget(engine_, id_, programIndex, groupIndex, slotIndex, genericIndex, false);
    // Script controls are taken out before the catalogue check, so their ids are never judged by
    // ClassifyParameterId. A failed decode or a control index past the count ends in Missing.
    if (t.level == BParameterLevel::kInstrument && IsScriptControlId(id_)) {
        if (!ReadScriptControl(t))
            Missing();
        return;
    }
    // Numbers outside the catalogue do not apply anywhere.
    if (ClassifyParameterId(id_) == BParameterFamily::kNone) {
        Missing();
        return;
    }
    if (ReadSpecial(t))
        return;
    BParameterField field;
    // A found field is still subject to the kind: ReadField may answer "applies" without touching
    // the stored value.
    switch (LocateParameterField(t, id_, false, field)) {
    case R::kMissing: Missing(); return;
    case R::kUnhandled: Unhandled(); return;
    case R::kFound: ReadField(t, field); return;
    }
}

void ParameterReader::ReadComposite(int32_t programIndex, int32_t slotIndex, int32_t groupIndex, int32_t genericIndex)
{
    // The signed intensity: the magnitude of the entry's intensity, negative
    // while the entry is inverted. An external slot is named directly.
    const int32_t slot = id_ == 473 ? slotIndex + 16 : slotIndex;
    BParameterCell part;
    // Both parts are read as plain numbers through the public entry, whatever kind the caller
    // wants; Converted applies that kind to the signed result. Example for id 473, slot 2: entry
    // 18 is read, and an intensity of 0.4 with the inverted byte set becomes -0.4. Without the
    // byte the intensity passes unchanged.
    engine_.GetEngineParameter(&part, programIndex, 469, kValuePlain, slot, groupIndex, genericIndex);
    float intensity = part.GetFloat();
    engine_.GetEngineParameter(&part, programIndex, 698, kValuePlain, slot, groupIndex, genericIndex);
    if (part.GetByte() != 0)
        intensity = -std::fabs(intensity);
    Converted(intensity);
}

bool ParameterReader::ReadScriptControl(const BParameterTarget& t)
{
    BScriptControlAddress control;
    if (!DecodeScriptControlId(id_, t.slotIndex, control))
        return false;
    const BEngineServices& services = engine_.GetServices();
    // Control indexes count from 0, so an index equal to the count is already outside.
    if (control.control >= services.GetScriptControlCount(t.programIndex, control.scriptSlot, control.kind))
        return false;
    auto property = [&](int32_t code, int32_t element = 0) {
        return services.GetScriptControlValue(t.programIndex, control.scriptSlot, control.kind, control.control,
                                              code, element);
    };
    if (control.kind == kScriptXYPad) {
        // A coordinate is a real 0..1: its position and its value alike.
        const double coordinate =
            services.GetScriptXYValue(t.programIndex, control.scriptSlot, control.control, t.genericIndex);
        if (kind_ == kValueText)
            OwnText("%.3f", coordinate);
        else
            cell_.SetFloat(static_cast<float>(coordinate));
        return true;
    }
    // Property codes 1, 21 and 22 are the current value, the minimum and the maximum;
    // WriteScriptControl uses the same 21 and 22 to map a position back.
    const int32_t value = property(1);
    const int32_t minimum = property(21);
    const int32_t maximum = property(22);
    // The value as a fraction of its range: 50 in 0 to 200 gives 0.25. A control whose minimum
    // equals its maximum gives 0 instead of dividing by zero.
    const float position = maximum != minimum
                               ? static_cast<float>(value - minimum) / static_cast<float>(maximum - minimum)
                               : 0.0f;
    switch (control.kind) {
    case kScriptKnob:
        if (kind_ == kValuePlain) {
            cell_.SetFloat(static_cast<float>(value));
        } else if (kind_ == kValueNormalized) {
            cell_.SetFloat(position);
        } else {
            // A text supplied for the knob wins over its number. It is copied into this thread's
            // buffer, cut at 255 characters if longer, so the cell is not given the pointer that
            // the service returned. A null or empty text falls back to the value.
            const char* text =
                services.GetScriptControlText(t.programIndex, control.scriptSlot, control.kind, control.control);
            if (text != nullptr && text[0] != '\0') {
                std::snprintf(tOwnText, kTextBytes, "%s", text);
                cell_.SetText(tOwnText);
            } else {
                OwnText("%.0f", value);
            }
        }
        return true;
    case kScriptSlider:
        if (kind_ == kValueNormalized)
            cell_.SetFloat(position);
        else if (kind_ == kValueText)
            OwnText("%.0f", value);
        else
            cell_.SetFloat(static_cast<float>(value));
        return true;
    default:
        if (kind_ == kValueText)
            OwnText("%.0f", value);
        else
            cell_.SetFloat(static_cast<float>(value));
        return true;
    }
}

// Ids whose answer does not follow the plain pattern. True when answered.
bool ParameterReader::ReadSpecial(BParameterTarget& t)
{
    const bool group = t.level == BParameterLevel::kGroup;
    const bool chainLevel = t.level == BParameterLevel::kInstrument || t.level == BParameterLevel::kOutput;
    const BEngineServices& services = engine_.GetServices();
    switch (id_) {
    case 16:
        if (group) {
            // The stored load is used while the group has active voices. Without voices the result
            // is -1, so an old figure is not shown as the current load.
            const bool sounding = services.GetActiveVoiceCount(*t.group) > 0;
            Converted(sounding ? t.group->sourceMode.sourceLoad : -1.0f);
            return true;
        }
        if (chainLevel) {
            RawFloat(-1.0f);
            return true;
        }
        return false;
    case 22:
    case 330: {
        if (group && id_ == 330) {
            RawFloat(-1.0f);
            return true;
        }
        if (!group && !chainLevel)
            return false;
        BParFX* fx = id_ == 22 ? t.insertSlot : t.sendSlot;
        if (fx == nullptr) {
            Missing();
            return true;
        }
        // At instrument and output level there is no voice count to ask, so the effect's load is
        // given directly; a group's insert effect follows the same voice rule as id 16.
        const bool sounding = !group || services.GetActiveVoiceCount(*t.group) > 0;
        Converted(sounding ? fx->processorLoad : -1.0f);
        return true;
    }
    case 424:
        // No load meter of a rack slot is kept yet: the load reads as unknown.
        if (group || t.level == BParameterLevel::kInstrument || t.level == BParameterLevel::kSlot) {
            RawFloat(-1.0f);
            return true;
        }
        return false;
    case 20:
    case 326: {
        BParFX* fx = id_ == 20 ? t.insertSlot : t.sendSlot;
        if ((group && id_ == 326) || (!group && !chainLevel))
            return false;
        // These two ids ask "is it on", the reverse of the stored bypass flag. An empty slot
        // answers 1, like an effect that is not bypassed.
        Byte(fx == nullptr || !fx->bypassed ? 1 : 0);
        return true;
    }
    case 557: case 558: case 559: case 635: case 636: case 637: {
        const bool send = id_ >= 635;
        if ((group && send) || (!group && !chainLevel))
            return false;
        BParFX* fx = send ? t.sendSlot : t.insertSlot;
        if (id_ == 558) {
            // The filter type is reported for the two effect types that use it. A slot holding
            // another effect gives 0, even if its filter block still has a type stored.
            const bool filter = fx != nullptr &&
                                (fx->effectType == BParFX::kFilter || fx->effectType == BParFX::kDIVOVA);
            Integer(filter ? fx->filter.filterType : 0);
        } else if (id_ == 557 || id_ == 635) {
            Integer(fx != nullptr ? fx->effectType : 0);
        } else if (id_ == 637) {
            Integer(fx != nullptr ? fx->selector : -1);
        } else {
            Byte(fx != nullptr && fx->bypassed ? 1 : 0);
        }
        return true;
    }
    case 666: case 667: case 669:
        if (!group)
            return false;
        if (t.internalMod == nullptr) {
            // An empty slot has kind and sub-type 0.
            if (id_ == 669)
                Missing();
            else
                Integer(0);
            return true;
        }
        {
            const int32_t kind = t.internalMod->modulatorKind;
            const bool lfo = kind == BParInternalMod::kLFO;
            const bool step = kind == BParInternalMod::kStepModulator;
            // Kinds other than LFO, step modulator and envelope have no sub-type and answer -1,
            // which stays distinct from the 0 of an empty slot. The three named kinds go on to the
            // stored field.
            if (id_ == 667 && !lfo && !step && kind != BParInternalMod::kEnvelope) {
                Integer(-1);
                return true;
            }
            if (id_ == 669 && !lfo && !step) {
                Integer(1);
                return true;
            }
        }
        return false;
    case 596: {
        if (!group && !chainLevel)
            return false;
        BParFX* fx = t.insertSlot;
        if (fx == nullptr) {
            Missing();
            return true;
        }
        // The flag reports a layout change once.
        Byte(fx->surroundPanner.layoutChanged ? 1 : 0);
        // This read changes state: the next one gives 0 until the flag is raised again. Two
        // callers that poll the same slot would take the report from each other.
        fx->surroundPanner.layoutChanged = false;
        return true;
    }
    case 532:
        // Unit code 22 stands for the speed lock, which is kept as its own flag and not in the
        // note value; WriteUnitCode turns a written 22 into that flag.
        if (group && t.group->sourceMode.speedLock) {
            Integer(22);
            return true;
        }
        return false;
    case 697: case 698: {
        if (!group)
            return false;
        BModAssignment* entry = LocateModAssignment(t, id_, false, nullptr);
        if (entry == nullptr) {
            Missing();
            return true;
        }
        if (id_ == 698) {
            Byte((entry->flags & BModAssignment::kFlagInverted) != 0 ? 1 : 0);
        } else {
            // Target 224 is stored as target 21 plus a flag. Both must be present to report 224,
            // so an entry with target 21 and no flag reads as 21.
            const bool presented = entry->targetKind == 21 && (entry->flags & BModAssignment::kFlagPresentedAs224) != 0;
            Integer(presented ? 224 : entry->targetKind);
        }
        return true;
    }
    case 700: case 702: case 706:
        if (!group)
            return false;
        return ReadModShape(t);
    // Written only.
    case 682: case 683: case 703: case 705: case 708:
        Unhandled();
        return true;
    default:
        return false;
    }
}

bool ParameterReader::ReadModShape(const BParameterTarget& t)
{
    int32_t element = 0;
    // The call finds the entry and also fills the element index, which id 702 uses to pick one
    // value of the table.
    BModAssignment* entry = LocateModAssignment(t, id_, false, &element);
    if (entry == nullptr) {
        Missing();
        return true;
    }
    BModTable* table = static_cast<BModTable*>(entry->table.get());
    switch (id_) {
    case 700: {
        BModTransformation* shape = entry->CurrentShape();
        uint8_t enabled = 0;
        // The active byte sits in the derived types, so the shape must be asked which one it is
        // before the cast. An entry without a shape counts as not enabled.
        if (shape != nullptr)
            enabled = shape->IsTable() ? static_cast<BModTable*>(shape)->active : static_cast<BModCurve*>(shape)->active;
        Byte(enabled);
        return true;
    }
    case 702:
        // An entry may own a table while its curve is the one in use. Such a table is not read:
        // usesTable must be set as well.
        if (!entry->usesTable || table == nullptr) {
            Missing();
            return true;
        }
        RawFloat(table->values[element]);
        return true;
    default:  // 706
        Byte(entry->usesTable && table != nullptr ? 1 : 0);
        return true;
    }
}

void ParameterReader::ReadField(BParameterTarget& t, const BParameterField& field)
{
    // Group and instrument settings answer every kind with their value; the
    // other settings and every continuous value answer kind 4 with "applies".
    const bool valueForApplies = id_ >= 483 && id_ <= 554;
    // The answer is "applies" without reading the field. Type kNone is left out of this shortcut
    // so that it reaches Missing below and gives 0 instead of 1.
    if (kind_ == kValueApplies && !valueForApplies && field.type != BFieldType::kNone) {
        cell_.SetByte(1);
        return;
    }
    switch (field.type) {
    case BFieldType::kFloat:
        ReadContinuous(t, field);
        return;
    case BFieldType::kRawFloat:
        RawFloat(*static_cast<float*>(field.pointer));
        return;
    case BFieldType::kInt32:
        // Id 13 is the one 32-bit integer treated as a continuous value, so it goes through the
        // conversion record like a float.
        if (id_ == 13) {
            ReadContinuous(t, field);
            return;
        }
        Integer(*static_cast<int32_t*>(field.pointer));
        return;
    case BFieldType::kInt16: Integer(*static_cast<int16_t*>(field.pointer)); return;
    case BFieldType::kUInt16: Integer(*static_cast<uint16_t*>(field.pointer)); return;
    case BFieldType::kLowByte: Integer(*static_cast<int32_t*>(field.pointer) & 0xFF); return;
    // The cast cuts the fraction off towards zero: a stored 2.9 is reported as 2.
    case BFieldType::kIntFloat: Integer(static_cast<int32_t>(*static_cast<float*>(field.pointer))); return;
    case BFieldType::kByteAsInt: Integer(*static_cast<uint8_t*>(field.pointer)); return;
    case BFieldType::kBool: Byte(*static_cast<bool*>(field.pointer) ? 1 : 0); return;
    case BFieldType::kByte: Byte(*static_cast<uint8_t*>(field.pointer)); return;
    case BFieldType::kInvertedBool: Byte(*static_cast<bool*>(field.pointer) ? 0 : 1); return;
    case BFieldType::kInvertedByte: Byte(*static_cast<uint8_t*>(field.pointer) != 0 ? 0 : 1); return;
    case BFieldType::kUnitCode: Integer(field.noteValue->GetUnitCode()); return;
    case BFieldType::kNone: Missing(); return;
    }
}

void ParameterReader::ReadContinuous(const BParameterTarget& t, const BParameterField& field)
{
    float x = field.type == BFieldType::kInt32 ? static_cast<float>(*static_cast<int32_t*>(field.pointer))
                                               : *static_cast<float*>(field.pointer);
    const BParFX* fx = t.insertSlot;
    const BEngineServices& services = engine_.GetServices();
    switch (id_) {
    case 328:
    case 352:
        x = std::min(x, 4.0f);
        break;
    // The factor 1.442695 is 1 / ln 2, which turns the natural logarithm into octaves: ratio 2
    // gives 1, ratio 0.5 gives -1. A ratio of zero or below has no logarithm and reads as -10.
    // WriteContinuous goes the other way with exp2.
    case 413:
        // The tune is stored as a frequency ratio; the parameter is octaves.
        x = x > 0.0f ? std::log(x) * 1.442695f : -10.0f;
        break;
    case 159:
        // The display code takes its sample rate from this setting, so it must be set before
        // Converted runs at the end.
        ValueDisplay::SetDisplaySampleRate(engine_.GetSampleRate());
        break;
    default:
        break;
    }
    if (kind_ == kValueText) {
        // Text needs more context than the number: the cases either adjust x and break to the
        // shared conversion below, or format the text themselves and return.
        switch (id_) {
        case 9:
            if (t.group != nullptr && t.group->sourceMode.sourceMode == BParSrcMode::kDuvuDuzavudEvu)
                x = std::max(x, 0.01f);
            break;
        case 25: {
            // The filter type decides where the cutoff comes from, and the order of the tests
            // matters: 66 and 67 lie inside the range 22 to 78 and must be caught first to show 0.
            // Types 13 to 15 show 100 times the stored value. Types outside these sets ask the
            // running filter, and if it gives no frequency, the service's cutoff is shown.
            const int32_t subType = fx != nullptr ? fx->filter.filterType : 0;
            float hz = 0.0f;
            if (subType == 66 || subType == 67 || subType == 82)
                KiloText(0.0f);
            else if (subType >= 13 && subType <= 15)
                KiloText(x * 100.0f);
            else if (subType >= 22 && subType <= 78)
                KiloText(services.GetFilterCutoffDisplay(subType, x));
            else if (const BSoundObj* filter =
                         FindRunningFilter(engine_, t.programIndex, t.groupIndex, t.chain.selector, t.slotIndex);
                     filter != nullptr && UnitCreation().runningCutoffHz(*filter, hz))
                KiloText(hz);
            else
                KiloText(services.GetRunningFilterCutoff(t.programIndex, t.groupIndex, t.chain.selector,
                                                         t.slotIndex));
            return;
        }
        case 61:
            KiloText(FilterPlainFromNormalizedAlt(1, x));
            return;
        case 62:
            KiloText(FilterPlainFromNormalized(0, x));
            return;
        case 168:
            // For shaper types 1 and 2 the text maps -1..1 onto 0..1, so -0.5 is shown as 0.25.
            // The number kinds keep the stored value.
            if (fx != nullptr && (fx->shaper.type == 1 || fx->shaper.type == 2))
                x = (x + 1.0f) * 0.5f;
            break;
        case 234:
        case 235:
            // A synced time is shown as its note value, so the conversion to hertz is skipped and
            // the shared conversion gets the note value.
            if (fx != nullptr && !(field.noteValue != nullptr && field.noteValue->synced))
                x = fx->spirale.DisplayHertz(id_, x);
            break;
        case 469: {
            const BModAssignment* entry = LocateModAssignment(t, 469, false, nullptr);
            const int32_t target = entry != nullptr ? entry->targetKind : 0;
            // The stored intensity is scaled by target: 0.5 shows as 6 for targets 6 and 14, whose
            // full range is 12 semitones, and as 50 for the rest. A missing entry counts as target
            // 0.
            const float scale = target == 6 || target == 14 ? 12.0f : 100.0f;
            KiloText(x * scale);
            return;
        }
        default:
            break;
        }
    }
    Converted(x, field.noteValue);
}

} // namespace

BParameterCell* BEngine::GetEngineParameter(BParameterCell* result, int32_t programIndex, int32_t id,
                                            int32_t valueKind, int32_t slotIndex, int32_t groupIndex,
                                            int32_t genericIndex)
{
    if (result == nullptr)
        return nullptr;
    // The cell is emptied first, so nothing from an earlier use is left in it. The result pointer
    // is returned for convenience; a null one ends the read before anything is touched.
    result->Clear();
    ParameterReader reader(*this, *result, id, valueKind);
    reader.Read(programIndex, slotIndex, groupIndex, genericIndex);
    return result;
}
