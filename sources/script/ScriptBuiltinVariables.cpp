// The built-in variables a script reads: fields of the current event, the
// run state, and engine state asked of the host.
#include "script/BScriptParser.h"

#include "engine/events/BEngineEvent.h"
#include "platform/HostClock.h"
#include "script/BScriptVariables.h"
#include "script/ScriptHost.h"

#include <algorithm>
#include <cmath>

namespace {

// Built-in variable numbers (symbol id minus the first variable id).
enum Builtin : int32_t {
    // Numbers 19 to 22 have no enumerator because ReadBuiltinVariable takes 18 to 23 as one range
    // and uses the number minus 18 as an index into kNoteValueMicroseconds. In the same way 57 is
    // reached through the range 56 to 58 in NumElements.
    kCC = 0, kCCTouched = 1, kEventNote = 2, kEventVelocity = 3, kCCNum = 4, kEventId = 5, kEventPar = 6,
    kGroupsAffected = 7, kSlotsAffected = 8, kGroupsSelected = 9, kNoteHeld = 10, kKeyDown = 11,
    kKeyDownOct = 12, kNoteDuration = 13, kDistanceBarStart = 14, kDurationBar = 15, kSignatureNum = 16,
    kSignatureDenom = 17, kDurationQuarter = 18, kDurationSixteenthTriplet = 23, kSongPosition = 24,
    kBarStartPosition = 25, kSignalType = 26, kCallbackId = 27, kCallbackType = 28, kTransportActive = 29,
    kTransportRunning = 30, kEngineUptime = 31, kMidiChannel = 32, kMidiCommand = 33, kMidiByte1 = 34,
    kMidiByte2 = 35, kRpnAddress = 36, kRpnValue = 37, kSlotType = 38, kNumGroups = 39, kNumZones = 40,
    kNumOutputChannels = 41, kRefGroupIdx = 42, kRefSlotIdx = 43, kPlayedVoicesTotal = 44,
    kPlayedVoicesInst = 45, kVztTimer = 46, kCurrentScriptSlot = 47, kPolyAt = 48, kPolyAtNum = 49,
    kAsyncId = 50, kAsyncExitStatus = 51, kControlParIdx = 52, kMouseEventType = 53, kMouseOverControl = 55,
    kDndAudio = 56, kDndArray = 58, kUserZoneIds = 59,
};

// The engine names a control event's kind as the panels number them.
constexpr int32_t kUIControlKindMouseArea = 15;

// Microseconds of the note values at 1 beat per minute, quarter to sixteenth triplet.
constexpr double kNoteValueMicroseconds[] = {60000000.0, 30000000.0, 15000000.0,
                                             40000000.0, 20000000.0, 10000000.0};

// Halves go away from zero, so 2.5 gives 3 and -2.5 gives -3. Values beyond 32 bits stick at the
// nearer limit.
int32_t RoundToInt(double value)
{
    // NaN is the one value that differs from itself. It has to be caught here, because it would
    // fail both limit tests below and reach the cast, which is undefined for it.
    if (!(value == value))
        return 0;
    value = std::round(value);
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// value + 0.5, truncated toward zero, clipped to 32 bits.
int32_t HalfUp(double value)
{
    // For negative values the result differs from RoundToInt: -2.7 becomes -2.2 and then -2, where
    // RoundToInt gives -3. Both turn 2.5 into 3.
    value += 0.5;
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

} // namespace

// Both the start and the reading of the timer come from this one counter, so their difference is a
// plain count of ticks.
int64_t BScriptParser::VztClockNow() { return platform::performanceCounter(); }

void BScriptParser::ResetVztTimer() { vztTimerStart_ = VztClockNow(); }

// A true result also proves that runEvent_ is set. The kMouseOverControl case relies on that when
// it reads the event without a null test of its own.
bool BScriptParser::IsMouseAreaEvent() const
{
    return runKind_ == kUIControlCallback && runEvent_ != nullptr &&
           runEvent_->controlKind == kUIControlKindMouseArea;
}

int32_t BScriptParser::EventFrame() const
{
    // The event's time counts kTimeScale steps to a frame, and the division drops the part of a
    // frame. A negative time gives frame 0, and so does a run without an event.
    return runEvent_ != nullptr ? std::max(0, runEvent_->time) / BEngineEvent::kTimeScale : 0;
}

// The lists are computed once per callback run and event; the engine's
// answer does not change within one sub-block.
namespace {

// Beats of the event's position in the song.
double SongPositionBeats(const ScriptHost::ScriptTransportState& transport, bool running, int32_t eventFrame,
                         double tempo, double rate)
{
    // With the transport stopped, or with a rate that is zero, negative or NaN, the host's
    // position is used as it is, which also keeps the division below from meeting a zero rate.
    if (!running || !(rate > 0.0))
        return transport.positionBeats;
    // The middle of the event's frame is taken, hence the 0.5. At tempo 120 and rate 48000, frame
    // 24000 adds 24000.5 * 120 / 2880000, a little over 1 beat.
    double beats = transport.positionBeats + (eventFrame + 0.5) * tempo / (60.0 * rate);
    const double loopLength = transport.loopEndBeats - transport.loopStartBeats;
    // A position within one tick (1/960 beat) of the loop end already counts as wrapped. In a loop
    // from beat 4 to beat 8, a position of 8.25 becomes 4.25.
    if (transport.looping && loopLength > 0.0 && beats >= transport.loopEndBeats - 1.0 / 960.0)
        beats -= loopLength;
    return beats;
}

// The result is in quarter notes, the unit of the transport's positions: 6/8 gives 6 * 4 / 8 = 3,
// and 4/4 gives 4.
double BeatsPerBar(const ScriptHost::ScriptTransportState& transport)
{
    if (transport.signatureDenominator <= 0)
        return 4.0;
    return transport.signatureNumerator * 4.0 / transport.signatureDenominator;
}

} // namespace

// These sizes depend on neither host nor event. -1 means that the number is not an array of fixed
// size; callers let it act as an empty array.
int32_t BScriptParser::FixedBuiltinArraySize(int32_t number)
{
    switch (number) {
    // 130 leaves room after the 128 controllers for pitch bend at 128 and channel pressure at 129,
    // the numbers that the kCCNum case reports.
    case kCC:
    case kCCTouched: return 130;
    case kEventPar: return BEngineEvent::kEventParCount;
    case kKeyDown:
    case kNoteDuration:
    case kPolyAt: return 128;
    case kKeyDownOct: return 12;
    case kSlotType: return 64;
    default: return -1;
    }
}

// Sizes that vary with the callback or the host are answered here, the others by
// FixedBuiltinArraySize. The result can be -1 for a number that is no array.
int32_t BScriptParser::BuiltinArraySize(int32_t number)
{
    switch (number) {
    case kGroupsAffected: return groupsAffectedCount_;
    case kSlotsAffected: return slotsAffectedCount_;
    case kGroupsSelected:
        return host_ != nullptr && host_->HasScriptInstrument(ownerSlot_)
                   ? std::max(0, host_->GetScriptGroupCount(ownerSlot_))
                   : 0;
    case kUserZoneIds: return host_ != nullptr ? std::max(0, host_->GetScriptUserZoneIdCount(ownerSlot_)) : 0;
    default: return FixedBuiltinArraySize(number);
    }
}

// The index must already lie within BuiltinArraySize: eventPar, for one, is indexed without a
// check. ReadBuiltinVariable and SearchArray both keep to this.
int32_t BScriptParser::BuiltinArrayElement(int32_t number, int32_t index)
{
    const int32_t channel = runEvent_ != nullptr ? runEvent_->channel : 0;
    switch (number) {
    case kCC:
        return host_ != nullptr ? host_->GetScriptControllerValue(ownerSlot_, channel, index) : 0;
    case kCCTouched:
        return host_ != nullptr && host_->IsScriptControllerTouched(ownerSlot_, channel, index) ? 1 : 0;
    case kEventPar:
        return runEvent_ != nullptr ? runEvent_->eventPar[index] : 0;
    case kGroupsAffected:
        return index < groupsAffectedCount_ && groupsAffected_ != nullptr ? groupsAffected_[index] : 0;
    case kSlotsAffected:
        return index < slotsAffectedCount_ ? slotsAffected_[static_cast<size_t>(index)] : 0;
    case kGroupsSelected:
        return host_ != nullptr && host_->IsScriptGroupSelected(ownerSlot_, index) ? 1 : 0;
    case kKeyDown:
        return host_ != nullptr && host_->IsScriptKeyDown(ownerSlot_, ownerScriptSlot_, index) ? 1 : 0;
    case kKeyDownOct:
        // Index 7 visits keys 7, 19 and so on up to 127. One held key in any octave is enough for
        // 1.
        for (int32_t key = index; key < 128; key += 12) {
            if (host_ != nullptr && host_->IsScriptKeyDown(ownerSlot_, ownerScriptSlot_, key))
                return 1;
        }
        return 0;
    case kNoteDuration: {
        if (host_ == nullptr)
            return 0;
        const int64_t frames = host_->GetScriptFramesSinceNoteOn(ownerSlot_, ownerScriptSlot_, index);
        const double rate = host_->GetScriptSampleRate();
        if (frames < 0 || !(rate > 0.0))
            return 0;
        const int32_t stamp = runEvent_ != nullptr ? std::max(0, runEvent_->time) : 0;
        // 976.5625 is 1000000 / 1024, so the event's time is weighed here as 1024ths of a frame.
        // With 48000 frames at rate 48000 and a time of 512, the result is 1000010 microseconds.
        const double microseconds = (double(frames) * 1000000.0 + stamp * 976.5625) / rate + 0.5;
        // Durations above 2000 seconds read as 0 instead of being clipped. The limit also keeps
        // the cast within 32 bits.
        return microseconds > 2000000000.0 ? 0 : static_cast<int32_t>(microseconds);
    }
    case kSlotType:
        return host_ != nullptr ? host_->GetScriptSlotType(index) : 0;
    case kPolyAt:
        return host_ != nullptr ? host_->GetScriptPolyAftertouch(ownerSlot_, channel, index) : 0;
    case kUserZoneIds:
        return host_ != nullptr ? host_->GetScriptUserZoneId(ownerSlot_, index) : 0;
    default:
        return 0;
    }
}

// The work goes in stages: arrays, then fields of the event and single host queries, then what
// needs the tempo, then what needs the transport. The index matters for arrays only.
int32_t BScriptParser::ReadBuiltinVariable(int32_t number, int32_t index)
{
    const BEngineEvent* event = runEvent_;
    // Arrays first: their index checks and messages differ.
    switch (number) {
    case kCC:
    case kCCTouched:
    case kKeyDown:
    case kKeyDownOct:
    case kNoteDuration:
    case kSlotType:
    case kPolyAt:
    case kEventPar:
    case kGroupsAffected:
    case kSlotsAffected:
    case kGroupsSelected:
    case kUserZoneIds: {
        // This test comes before the size is asked for. Without an instrument the size is 0, and
        // the script would get the out of bounds message instead.
        if (number == kGroupsSelected && (host_ == nullptr || !host_->HasScriptInstrument(ownerSlot_))) {
            ReportRuntimeWarning("internal error while evaluating %GROUPS_SELECTED");
            return 0;
        }
        const int32_t size = BuiltinArraySize(number);
        if (index >= 0 && index < size)
            return BuiltinArrayElement(number, index);
        // Arrays without a case here, such as kCC or kNoteDuration, give 0 for a bad index without
        // a warning.
        switch (number) {
        case kEventPar: ReportRuntimeWarning("index out of range for %EVENT_PAR"); break;
        case kKeyDown: ReportRuntimeWarning("index out of range for %KEY_DOWN"); break;
        case kKeyDownOct: ReportRuntimeWarning("index out of range for %KEY_DOWN_OCT"); break;
        case kGroupsAffected:
        case kSlotsAffected:
        case kGroupsSelected: ReportRuntimeWarning("index out of bounds"); break;
        default: break;
        }
        return 0;
    }
    default:
        break;
    }

    switch (number) {
    // data1 and data2 serve several variables; what they hold depends on the kind of event that
    // started the callback.
    case kEventNote:
    case kMidiByte1:
    case kRpnAddress:
    case kAsyncId:
        return event != nullptr ? event->data1 : 0;
    case kEventVelocity:
    case kMidiByte2:
    case kRpnValue:
    case kControlParIdx:
        return event != nullptr ? event->data2 : 0;
    case kCCNum:
        if (event == nullptr)
            return 0;
        if (event->kind == BEngineEvent::kControlChange)
            return event->data1;
        if (event->kind == BEngineEvent::kChannelPressure)
            return 129;
        if (event->kind == BEngineEvent::kPitchBend)
            return 128;
        return 0;
    case kEventId: return event != nullptr ? event->id : 0;
    // The flag is bit 1: flags of 2 or 3 give 1, flags of 1 give 0.
    case kNoteHeld: return event != nullptr ? (event->scriptFlags >> 1) & 1 : 0;
    case kSignalType:
    case kMidiCommand: return event != nullptr ? event->kind : 0;
    case kMidiChannel: return event != nullptr ? event->channel : 0;
    case kPolyAtNum: return event != nullptr && event->kind == BEngineEvent::kPolyPressure ? event->data1 : 0;
    case kAsyncExitStatus: return event != nullptr ? event->asyncExitStatus : 0;
    case kMouseEventType: return event != nullptr ? event->mouseEventType : 0;
    case kMouseOverControl:
        if (!IsMouseAreaEvent()) {
            ReportRuntimeWarning("$OV_MOUSE_OVER_CONTROL is only allowed in ui_mouse_area callbacks!");
            return 0;
        }
        return event->mouseOver;
    case kCallbackId: return instanceId_;
    case kCallbackType: return runKind_;
    case kCurrentScriptSlot: return ownerScriptSlot_;
    case kTransportActive: return host_ != nullptr && host_->IsScriptTransportActive() ? 1 : 0;
    case kTransportRunning: return host_ != nullptr && host_->IsScriptTransportRunning() ? 1 : 0;
    case kVztTimer: {
        // 2500000000 ticks of the nanosecond counter give 2 * 1000000 from the whole seconds and
        // 500000 from the remainder, 2500000 microseconds in all.
        const int64_t ticks = VztClockNow() - vztTimerStart_;
        // Nanosecond counter: scaled in two steps so that the product stays in range.
        const int64_t microseconds = ticks / platform::kPerformanceFrequency * 1000000 +
                                     ticks % platform::kPerformanceFrequency * 1000000 /
                                         platform::kPerformanceFrequency;
        // The mask keeps 31 bits, so the value is never negative and starts again from 0 after
        // 2^31 microseconds, about 35.8 minutes.
        return static_cast<int32_t>(microseconds & 0x7FFFFFFF);
    }
    case kEngineUptime: {
        if (host_ == nullptr)
            return 0;
        const double rate = host_->GetScriptSampleRate();
        if (!(rate > 0.0))
            return 0;
        // The sum is rounded to whole microseconds first and then cut to milliseconds: 72000
        // frames at rate 48000 are 1500000 microseconds, which read as 1500.
        const double microseconds =
            std::round(double(host_->GetScriptFrameCounter() + EventFrame()) / rate * 1000000.0);
        return static_cast<int32_t>(static_cast<int64_t>(microseconds) / 1000);
    }
    case kNumGroups:
        return host_ != nullptr && host_->HasScriptInstrument(ownerSlot_) ? host_->GetScriptGroupCount(ownerSlot_)
                                                                            : 0;
    case kNumZones:
        return host_ != nullptr && host_->HasScriptInstrument(ownerSlot_) ? host_->GetScriptZoneCount(ownerSlot_)
                                                                            : 0;
    case kNumOutputChannels: return host_ != nullptr ? host_->GetScriptOutputChannelCount() - 4 : 0;
    case kRefGroupIdx:
        return host_ != nullptr && host_->HasScriptInstrument(ownerSlot_) ? host_->GetScriptReferenceGroup(ownerSlot_)
                                                                            : -1;
    case kRefSlotIdx: {
        if (host_ == nullptr)
            return -1;
        // The multi's reference slot has priority. Otherwise the slot comes from the selected
        // instrument, 128 numbers to a slot, so 300 gives slot 2. -1 means that neither exists.
        const int32_t reference = host_->GetScriptMultiReferenceSlot();
        if (reference >= 0)
            return reference;
        const int32_t selected = host_->GetScriptSelectedInstrument();
        return selected >= 0 ? selected / 128 : -1;
    }
    case kPlayedVoicesTotal: return host_ != nullptr ? host_->GetScriptVoicesTotal() : 0;
    case kPlayedVoicesInst: return host_ != nullptr ? host_->GetScriptVoicesInInstrument(ownerSlot_) : 0;
    default:
        break;
    }

    // The event's own fields above are read often (every release of a held
    // pedal's note): the transport is asked only for what needs it.
    const double tempo = host_ != nullptr ? host_->GetScriptTempo() : 0.0;
    const bool running = host_ != nullptr && host_->IsScriptTransportRunning();
    if (number >= kDurationQuarter && number <= kDurationSixteenthTriplet) {
        if (!(tempo > 0.0))
            return 0;
        // At tempo 120 a quarter is 60000000 / 120 = 500000 microseconds, and number 23 takes
        // entry 5, 10000000 / 120, which gives 83333.
        return HalfUp(kNoteValueMicroseconds[number - kDurationQuarter] / tempo);
    }

    // Transport and signature.
    if (host_ == nullptr)
        return 0;
    ScriptHost::ScriptTransportState transport;
    host_->GetScriptTransport(transport);
    switch (number) {
    case kSignatureNum: return transport.signatureNumerator;
    case kSignatureDenom: return transport.signatureDenominator;
    case kDurationBar:
        if (!running || !(tempo > 0.0) || transport.signatureDenominator <= 0)
            return 0;
        // 240000000 is four quarters at 1 beat per minute. At tempo 120 in 6/8 the bar lasts
        // 2000000 * 6 / 8 = 1500000 microseconds.
        return HalfUp(240000000.0 / tempo * transport.signatureNumerator / transport.signatureDenominator);
    default:
        break;
    }
    const double songBeats =
        SongPositionBeats(transport, running, EventFrame(), tempo, host_->GetScriptSampleRate());
    const int32_t songTicks = RoundToInt(songBeats * 960.0);
    // The bar the event lies in: the next bar start when the event reached it.
    double barBeats = transport.lastBarStartBeats;
    // Both sides are compared in whole ticks, so that a position a hair before the bar line counts
    // as on it. With the last bar at beat 8 in 4/4, position 12 gives 11520 on both sides and the
    // bar start moves to 12.
    if (RoundToInt((barBeats + BeatsPerBar(transport)) * 960.0) <= songTicks)
        barBeats += BeatsPerBar(transport);
    switch (number) {
    case kSongPosition: return songTicks;
    case kBarStartPosition: return RoundToInt(barBeats * 960.0);
    case kDistanceBarStart:
        if (!running || !(tempo > 0.0))
            return 0;
        // A position before the bar start gives 0, not a negative distance. One beat past it at
        // tempo 120 gives 500000 microseconds.
        return std::max(0, HalfUp((songBeats - barBeats) * 60000000.0 / tempo));
    default:
        return 0; // 54 and the string arrays have no integer value
    }
}

// Ids below kFirstUserVariableId are built-in numbers, the rest are the script's own variables.
// Scalars and unknown ids have 0 elements.
int32_t BScriptParser::NumElements(int32_t id)
{
    if (id >= 0 && id < kFirstUserVariableId) {
        if (id >= kDndAudio && id <= kDndArray) {
            const std::vector<std::string>* items = RunningDropList(id);
            if (items == nullptr) {
                ReportRuntimeWarning("!OV_DND_ITEMS_* is only allowed in ui_mouse_area callbacks!");
                return 0;
            }
            // The panel puts the dropped items first.
            int32_t count = 0;
            // Counting stops at the first empty string, so a list of "a", "b", "" and "c" has 2
            // elements.
            while (size_t(count) < items->size() && !(*items)[size_t(count)].empty())
                ++count;
            return count;
        }
        return std::max(0, BuiltinArraySize(id));
    }
    const VariableBase* variable = GetUserVariable(id);
    if (variable == nullptr)
        return 0;
    // The kind decides which class the pointer is cast to, so it must match the object's real
    // type.
    switch (variable->kind) {
    case kKindIntArray: return static_cast<const VariableArray*>(variable)->elements.Size();
    case kKindRealArray: return static_cast<const VariableRealArray*>(variable)->elements.Size();
    case kKindStringArray: return static_cast<const VariableStringArray*>(variable)->elements.Size();
    default: return 0;
    }
}

// Returns the index of the first match, or -1. An id that is no array has a size of at most 0, so
// its loop does not run.
int32_t BScriptParser::SearchArray(int32_t id, int32_t value)
{
    if (id >= 0 && id < kFirstUserVariableId) {
        const int32_t size = BuiltinArraySize(id);
        // This must not be folded into the loop below, because single keys are compared here, not
        // whole pitch classes. If key 12 alone is down, a search for 0 returns 0, since key 0 is
        // up, although element 0 of the array reads 1.
        if (id == kKeyDownOct) {
            // The first pitch class with a key, in any octave, whose state is the value.
            for (int32_t pitchClass = 0; pitchClass < 12; ++pitchClass) {
                for (int32_t key = pitchClass; key < 128; key += 12) {
                    const bool down = host_ != nullptr && host_->IsScriptKeyDown(ownerSlot_, ownerScriptSlot_, key);
                    if ((down ? 1 : 0) == value)
                        return pitchClass;
                }
            }
            return -1;
        }
        for (int32_t index = 0; index < size; ++index) {
            if (BuiltinArrayElement(id, index) == value)
                return index;
        }
        return -1;
    }
    const VariableBase* variable = GetUserVariable(id);
    if (variable == nullptr)
        return -1;
    if (variable->kind == kKindIntArray) {
        const auto& elements = static_cast<const VariableArray*>(variable)->elements;
        const auto found = std::find(elements.begin(), elements.end(), value);
        return found != elements.end() ? static_cast<int32_t>(found - elements.begin()) : -1;
    }
    if (variable->kind == kKindRealArray) {
        const auto& elements = static_cast<const VariableRealArray*>(variable)->elements;
        // The comparison is exact: a search for 2 finds 2.0 but not 2.0001.
        const auto found = std::find(elements.begin(), elements.end(), static_cast<double>(value));
        return found != elements.end() ? static_cast<int32_t>(found - elements.begin()) : -1;
    }
    return -1;
}
