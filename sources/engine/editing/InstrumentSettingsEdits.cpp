/*
 * Stores the settings of an instrument, its groups' names and the preview volume. The typical
 * setter finds the program, takes its slot's guard, writes what differs and collects a bit per
 * changed field; the undo step is recorded from that mask once the guard's scope has closed.
 * Values that starting notes read go through ReadLive and WriteLive. Copying a voice record and
 * resizing the time-stretch kits take stronger locks instead, since they touch what sounding
 * voices use.
 */
#include "engine/editing/InstrumentSettingsEdits.h"

#include "engine/core/BEngine.h"
#include "engine/core/BUndoRecorder.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/processing/BProcessingLocks.h"
#include "engine/sync/LiveValue.h"
#include "engine/units/BTimeStretchPool.h"
#include "formats/files/BAppSettings.h"

#include <algorithm>
#include <cmath>

namespace instrument_settings_edits {

// Limits in bytes, as CutAtCharacter counts them: a text with multi-byte characters keeps fewer
// characters than this.
constexpr size_t kAuthorBytes = 8;
constexpr size_t kUrlBytes = 85;
constexpr int32_t kMostStretchVoices = 128;
// The preview setting of a silent gain: about -120 dB.
constexpr int32_t kSilentPreview = 12000;

// A run of changes of one setting (typing, a drag) is one undo step: it
// names the setting by a negative first parameter, apart from the
// unspecified steps of other edits, and the fields changed by the second.
enum class Setting : int32_t {
    kCredits = -2,
    kUrlAndCategories = -3,
    kPlayRange = -4,
    kVoiceStealing = -5,
    kPreload = -6,
};

// `fields` is the mask of what changed. A play range call that moves the low and the high key
// passes -4 and 6, which is bits 1 and 2. Call it after the edit, and only when something changed.
void RecordSettingStep(BEngine& engine, int32_t programIndex, Setting setting, int32_t fields)
{
    engine.UndoRecorder().RecordDragUndoStep(programIndex, BEngineTypes::kUndoUnspecified,
                                             static_cast<int32_t>(setting), fields);
}

// Bit `index` of a field mask.
constexpr int32_t Field(int32_t index) { return 1 << index; }

} // namespace instrument_settings_edits

namespace settings_edits = instrument_settings_edits;

// An equal name returns early, so `modified` stays as it was. A rename neither raises the change
// counter nor records an undo step.
void SetProgramName(BEngine& engine, int32_t programIndex, const std::string& name)
{
    BProgram* program = engine.GetProgram(programIndex);
    if (program == nullptr || program->name == name)
        return;
    BProcessingLocks::SlotGuard guard(engine.GetProcessingLocks(), BBank::SlotOfProgram(programIndex));
    program->name = name;
    // Stored with the instrument: quitting or replacing it asks first.
    program->modified = 1;
}

void SetInstrumentIcon(BEngine& engine, int32_t programIndex, int32_t icon)
{
    // A save on the progress worker, or a load replacing the program, holds the same guard.
    BProcessingLocks::SlotGuard guard(engine.GetProcessingLocks(), BProcessingLocks::GuardedSlotOf(programIndex));
    // Looked up only once the guard is held: a pointer fetched earlier could belong to a program
    // that a load has replaced meanwhile.
    if (BProgram* program = engine.GetProgram(programIndex)) {
        program->zurIconIdx = icon;
        ++program->changeCounter;
    }
}

void SetInstrumentWallpaper(BEngine& engine, int32_t programIndex, const BPath& picture)
{
    {
        BProcessingLocks::SlotGuard guard(engine.GetProcessingLocks(), BProcessingLocks::GuardedSlotOf(programIndex));
        BProgram* program = engine.GetProgram(programIndex);
        if (program == nullptr)
            return;
        program->wallpaperFile = picture;
        program->wallpaperShown = picture;
        ++program->changeCounter;
    }
    // Reached only when the program exists, as the return above leaves the whole function and not
    // just the guarded block.
    engine.InvalidatePerformanceView(programIndex);
}

void SetInstrumentResourceContainer(BEngine& engine, int32_t programIndex, const BPath& container)
{
    {
        BProcessingLocks::SlotGuard guard(engine.GetProcessingLocks(), BProcessingLocks::GuardedSlotOf(programIndex));
        BProgram* program = engine.GetProgram(programIndex);
        if (program == nullptr)
            return;
        // The stored source file is the base of the resources lookup.
        program->sourceFile = container;
        program->LocateInstrumentResources(BPath());
    }
    engine.UpdateSlotState(programIndex, true, true);
}

void UpdateInstrumentResourcePaths(BEngine& engine, int32_t programIndex)
{
    BProcessingLocks::SlotGuard guard(engine.GetProcessingLocks(), BProcessingLocks::GuardedSlotOf(programIndex));
    if (BProgram* program = engine.GetProgram(programIndex))
        program->LocateInstrumentResources(BPath());
}

// The result is 0 in every case, a missing group or an unchanged name included, so it tells the
// caller nothing about success.
int32_t SetGroupName(BEngine& engine, int32_t programIndex, int32_t groupIndex, const std::string& name)
{
    BProgram* program = engine.GetProgram(programIndex);
    BGroup* group = program != nullptr ? program->GetGroup(groupIndex) : nullptr;
    if (group == nullptr || group->name == name)
        return 0;
    {
        BProcessingLocks::SlotGuard guard(engine.GetProcessingLocks(), BBank::SlotOfProgram(programIndex));
        group->name = name;
        // The group holds its name in two members; both are written under the one guard so that
        // they agree for whoever reads under it.
        group->text.Assign(name.c_str());
        ++program->changeCounter;
    }
    engine.RecordUndoStep(programIndex, BEngineTypes::kUndoUnspecified, groupIndex, 0);
    return 0;
}

// Takes the first byte that would be dropped and moves back while it continues a character. "aé"
// is the bytes 61 C3 A9: with a limit of 2 the byte at 2 is A9, so the end moves to 1, where C3
// starts the character, and "a" is left. The early return for short texts keeps text[end] inside
// the string.
std::string CutAtCharacter(const std::string& text, size_t limit)
{
    if (text.size() <= limit)
        return text;
    size_t end = limit;
    // Back over continuation bytes to the start of the character cut through.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0u) == 0x80u)
        --end;
    return text.substr(0, end);
}

namespace {

// Runs `edit` on the instrument under its slot's guard (a save on the
// progress worker reads the texts under the same guard), counts the change
// and records one undo step of `setting` for the fields `edit` says changed.
template <typename Edit>
void EditSettingFields(BEngine& engine, int32_t programIndex, settings_edits::Setting setting, Edit&& edit)
{
    // Declared outside the guarded block because the undo step is recorded after the guard is
    // released.
    int32_t changed = 0;
    {
        BProcessingLocks::SlotGuard guard(engine.GetProcessingLocks(),
                                          BProcessingLocks::GuardedSlotOf(programIndex));
        BProgram* program = engine.GetProgram(programIndex);
        if (program == nullptr)
            return;
        // `edit` must return the mask of the fields it changed. A mask of 0 still counts as a
        // change of the instrument below, but records no undo step.
        changed = edit(*program);
        ++program->changeCounter;
    }
    if (changed != 0)
        settings_edits::RecordSettingStep(engine, programIndex, setting, changed);
}

} // namespace

void SetInstrumentCredits(BEngine& engine, int32_t programIndex, const std::optional<std::string>& credits,
                          const std::optional<std::string>& author)
{
    using settings_edits::Field;
    EditSettingFields(engine, programIndex, settings_edits::Setting::kCredits, [&](BProgram& program) {
        int32_t changed = 0;
        // An absent text leaves its field alone, while a present but empty one is compared and
        // stored like any other. The credits are stored at full length.
        if (credits && *credits != program.instrumentCredits) {
            program.instrumentCredits = *credits;
            changed |= Field(0);
        }
        // Cut before comparing: a 12-byte author whose first 8 bytes are already stored is then no
        // change. Comparing the full text would record a step on every repeat.
        const std::string cutAuthor = author ? CutAtCharacter(*author, settings_edits::kAuthorBytes) : std::string();
        if (author && cutAuthor != program.instrumentAuthor) {
            program.instrumentAuthor = cutAuthor;
            changed |= Field(1);
        }
        return changed;
    });
}

void SetInstrumentUrlAndCategories(BEngine& engine, int32_t programIndex, const std::optional<std::string>& url,
                                   int32_t category1, int32_t category2, int32_t category3)
{
    using settings_edits::Field;
    EditSettingFields(engine, programIndex, settings_edits::Setting::kUrlAndCategories, [&](BProgram& program) {
        int32_t changed = 0;
        const std::string cutUrl = url ? CutAtCharacter(*url, settings_edits::kUrlBytes) : std::string();
        if (url && cutUrl != program.instrumentURL) {
            program.instrumentURL = cutUrl;
            changed |= Field(0);
        }
        // A negative category means keep the field. Larger values are capped before the
        // comparison, so 40000 is stored as 32767 and sending 40000 again changes nothing.
        const auto store = [&changed](int16_t& field, int32_t value, int32_t bit) {
            const auto stored = int16_t(std::min<int32_t>(value, INT16_MAX));
            if (value < 0 || stored == field)
                return;
            field = stored;
            changed |= Field(bit);
        };
        // Bit 0 belongs to the URL, so the categories take bits 1 to 3: a change of the second
        // category alone gives the mask 4.
        store(program.instrumentZur1, category1, 1);
        store(program.instrumentZur2, category2, 2);
        store(program.instrumentZur3, category3, 3);
        return changed;
    });
}

int32_t SetPreviewVolume(BEngine& engine, float gain)
{
    // NaN fails the first comparison and infinity the second test, so both end as silence and
    // never reach the logarithm.
    const bool audible = gain > 0.0f && std::isfinite(gain);
    engine.GetVoiceRenderer().SetPreviewVolume(audible ? gain : 0.0f);
    // Each halving of the gain adds 600: a gain of 1 gives 0, 0.5 gives 600, 0.25 gives 1200 and 2
    // gives -600. The clamp comes before the conversion to an integer and bounds only the setting;
    // a gain below 20 halvings is kept as 12000 while the renderer still gets the gain itself.
    const int32_t setting =
        audible ? int32_t(std::clamp(std::trunc(-600.0 * std::log2(double(gain))), double(-settings_edits::kSilentPreview),
                                     double(settings_edits::kSilentPreview)))
                : settings_edits::kSilentPreview;
    BAppSettings::Get().previewVolume = setting;
    return setting;
}

int32_t SetInstrumentPlayRange(BEngine& engine, int32_t programIndex, int32_t defaultKeySwitch, int32_t lowKey,
                               int32_t highKey, int32_t lowVelocity, int32_t highVelocity, int32_t transpose,
                               bool setTranspose)
{
    BProgram* program = engine.GetProgram(programIndex);
    if (program == nullptr)
        return -1;
    // Only the upper bound is tested, since a negative value means keep the field. All five are
    // tested before the first write, so one value of 128 refuses the whole call and leaves the
    // transpose alone too.
    const auto fits = [](int32_t v) { return v <= 127; };
    if (!fits(defaultKeySwitch) || !fits(lowKey) || !fits(highKey) || !fits(lowVelocity) || !fits(highVelocity))
        return -1;
    using settings_edits::Field;
    // Bit 0 is the key switch, bits 1 to 4 the key and velocity range, bit 5 the transpose. The
    // script refresh below relies on this numbering.
    int32_t changed = 0;
    {
        BProcessingLocks::SlotGuard guard(engine.GetProcessingLocks(),
                                          BProcessingLocks::GuardedSlotOf(programIndex));
        if (defaultKeySwitch >= 0 && defaultKeySwitch != program->defaultKeyKeySwitch) {
            program->defaultKeyKeySwitch = int16_t(defaultKeySwitch);
            changed |= Field(0);
        }
        // The event stage reads the range of each note that arrives.
        const auto store = [&changed](auto& field, int32_t value, int32_t bit) {
            if (value < 0 || value == int32_t(ReadLive(field)))
                return;
            WriteLive(field, value);
            changed |= Field(bit);
        };
        store(program->lowKey, lowKey, 1);
        store(program->highKey, highKey, 2);
        store(program->lowVelocity, lowVelocity, 3);
        store(program->highVelocity, highVelocity, 4);
        // The clamp makes the narrowing to int8_t lossless: 200 is kept as 127. Comparing the
        // clamped value means a repeated 200 is no change.
        const int32_t kept = std::clamp(transpose, -128, 127);
        // A transpose down is a value like any other: with the flag it is stored whatever its sign.
        if (setTranspose && kept != program->transpose) {
            program->transpose = int8_t(kept);
            changed |= Field(5);
        }
    }
    // A change of the key or velocity range alone leaves the scripts as they are. The refresh runs
    // after the guard's scope and before the undo step.
    if ((changed & (Field(0) | Field(5))) != 0)
        engine.UpdateScripts(programIndex);
    if (changed != 0)
        settings_edits::RecordSettingStep(engine, programIndex, settings_edits::Setting::kPlayRange, changed);
    return 0;
}

// Everything is checked before the lock is taken, so a refused call touches nothing. Unlike the
// stealing setter below, this one records no undo step and counts no change.
int32_t SetVoiceGroup(BEngine& engine, int32_t programIndex, int32_t voiceGroup, const BVoiceLimit& values)
{
    BProgram* program = engine.GetProgram(programIndex);
    if (program == nullptr || voiceGroup < 0 || voiceGroup >= BProgram::kVoiceLimitCount ||
        values.mode > BVoiceLimit::kKillLowest)
        return -1;
    // Held until the function returns, so code that takes the same lock never meets a half-copied
    // record.
    BEngine::EditLock lock(engine, BBank::SlotOfProgram(programIndex));
    BVoiceLimit& limit = program->GetVoiceLimit(voiceGroup);
    const uint16_t sounding = limit.currentVoices;
    limit.name = values.name;
    // Out-of-range voice counts are pulled to the nearest limit rather than refused: -5 becomes 0.
    limit.maxNumVoices = std::clamp(values.maxNumVoices, 0, BVoiceLimit::kMaxVoices);
    limit.mode = values.mode;
    limit.preferReleased = values.preferReleased;
    limit.msFadeTime = values.msFadeTime;
    limit.exclusionGroup = values.exclusionGroup;
    limit.storedVersion = values.storedVersion;
    // The count of sounding voices is the render's, not a value of the record.
    limit.currentVoices = sounding;
    return 0;
}

int32_t SetInstrumentVoiceStealing(BEngine& engine, int32_t programIndex, int32_t mode, int32_t fadeMs)
{
    BProgram* program = engine.GetProgram(programIndex);
    // A negative mode passes, as it means keep the present one; so a call can change the fade time
    // alone.
    if (program == nullptr || mode > BVoiceLimit::kKillLowest)
        return -1;
    using settings_edits::Field;
    int32_t changed = 0;
    {
        BProcessingLocks::SlotGuard guard(engine.GetProcessingLocks(),
                                          BProcessingLocks::GuardedSlotOf(programIndex));
        BVoiceLimit& limit = program->GetVoiceLimit(0);
        // Notes that start meanwhile read both.
        if (mode >= 0 && mode != int32_t(ReadLive(limit.mode))) {
            WriteLive(limit.mode, mode);
            changed |= Field(0);
        }
        // Independent of the mode: when both differ, the mask is 3 and a single undo step covers
        // the two.
        if (fadeMs >= 0 && fadeMs != int32_t(ReadLive(limit.msFadeTime))) {
            WriteLive(limit.msFadeTime, fadeMs);
            changed |= Field(1);
        }
    }
    if (changed != 0)
        settings_edits::RecordSettingStep(engine, programIndex, settings_edits::Setting::kVoiceStealing, changed);
    return 0;
}

int32_t SetDFDPreloadSize(BEngine& engine, int32_t programIndex, int32_t size)
{
    BProgram* program = engine.GetProgram(programIndex);
    if (program == nullptr || size < 0)
        return -1;
    {
        BProcessingLocks::SlotGuard guard(engine.GetProcessingLocks(),
                                          BProcessingLocks::GuardedSlotOf(programIndex));
        // An equal size leaves here without an undo step; the guard is released by its destructor.
        if (program->dfdChannelPreloadSize == size)
            return 0;
        program->dfdChannelPreloadSize = size;
    }
    // The setting has a single field, so the mask stays 0 and the setting's own number identifies
    // the step.
    settings_edits::RecordSettingStep(engine, programIndex, settings_edits::Setting::kPreload, 0);
    return 0;
}

// Both counts are checked before either is applied: 64 and 129 are refused together, and the 64 is
// not stored.
int32_t SetTimeMachineResources(BEngine& engine, int32_t programIndex, int32_t standardVoices, int32_t hqVoices)
{
    BProgram* program = engine.GetProgram(programIndex);
    BTimeStretchPool* pool = program != nullptr ? program->GetTimeStretchResources() : nullptr;
    const auto fits = [](int32_t v) { return v >= 0 && v <= settings_edits::kMostStretchVoices; };
    if (pool == nullptr || !fits(standardVoices) || !fits(hqVoices))
        return -1;
    // Only when both counts already match is there nothing to do. Returning before the lock spares
    // the sounding voices, which would otherwise be ended for no change.
    if (pool->GetVoiceCount(BTimeStretchPool::kEfficientKind) == standardVoices &&
        pool->GetVoiceCount(BTimeStretchPool::kProKind) == hqVoices)
        return 0;
    // Resizing takes kits from the voices that hold them: the slot's voices end first.
    const int32_t slot = BBank::SlotOfProgram(programIndex);
    // Locked and unlocked by hand, with no guard object: a return added between the two calls
    // would leave the slot locked.
    engine.GetProcessingLocks().LockProgram(slot);
    pool->SetVoiceCount(BTimeStretchPool::kEfficientKind, standardVoices);
    pool->SetVoiceCount(BTimeStretchPool::kProKind, hqVoices);
    // Runs after both counts are set and while the slot is still locked, so it works on the final
    // sizes.
    program->UpdateTimeMachineResources();
    engine.GetProcessingLocks().UnlockProgram(slot);
    return 0;
}

void GetTimeMachineResources(const BEngine& engine, int32_t programIndex, int32_t& standardVoices,
                             int32_t& hqVoices)
{
    const BProgram* program = engine.GetProgram(programIndex);
    // A program without a pool reads the same as a missing program: both counts are 0.
    const BTimeStretchPool* pool = program != nullptr ? program->GetTimeStretchResources() : nullptr;
    standardVoices = pool != nullptr ? pool->GetVoiceCount(BTimeStretchPool::kEfficientKind) : 0;
    hqVoices = pool != nullptr ? pool->GetVoiceCount(BTimeStretchPool::kProKind) : 0;
}

void SetAutoLoadMode(BEngine& engine, int32_t target, bool single, bool on)
{
    // Entries that hold no program are passed over, so the loops below can run through whole
    // slots.
    const auto store = [&](int32_t programIndex) {
        if (BProgram* program = engine.GetProgram(programIndex))
            WriteLive(program->autoLoadMode, uint8_t(on ? 1 : 0));
    };
    // Here `target` is a program index, and a negative one does nothing; -1 stands for every slot
    // only without `single`.
    if (single) {
        if (target >= 0 && target < BBank::kProgramIndexCount)
            store(target);
        return;
    }
    if (target >= BBank::kSlotCount)
        return;
    // With -1 the loop runs from 0 to kSlotCount - 1; with 2 it runs once, over the program
    // indices from 2 * kProgramsPerSlot up to just below 3 * kProgramsPerSlot.
    const int32_t first = target < 0 ? 0 : target;
    const int32_t last = target < 0 ? BBank::kSlotCount - 1 : target;
    for (int32_t slot = first; slot <= last; ++slot)
        for (int32_t entry = 0; entry < BBank::kProgramsPerSlot; ++entry)
            store(slot * BBank::kProgramsPerSlot + entry);
}
