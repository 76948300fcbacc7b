#pragma once
// The run-time tree of a compiled script. The grammar's builders create it
// directly; the executor walks it. Constants are folded while building, and
// statement lists are threaded with continuations so that running a tree
// needs neither recursion over blocks nor allocation.
//
// Ownership: a node owns every child its fields point at, and a statement owns
// the statements after it through `next`. While a compile runs, every node is
// also on the parser's pending list; a node unlinks itself when destroyed.
// Deleting a node frees what it owns in a loop, never by recursion: a tree as
// deep as a 200,000-term sum needs no stack to go.

#include <boost/intrusive/list.hpp>

#include <cstdint>

class MPrsExpression;
class MPrsRealExpr;
class MPrsStringExpr;
class MPrsCallback;

using MPrsPendingHook =
    boost::intrusive::list_base_hook<boost::intrusive::link_mode<boost::intrusive::auto_unlink>>;

class MPrsObject : public MPrsPendingHook {
public:
    explicit MPrsObject(int32_t line) : line(line) {}
    MPrsObject(const MPrsObject&) = delete;
    MPrsObject& operator=(const MPrsObject&) = delete;
    virtual ~MPrsObject() = default;
    // Forgets every child without deleting it, so that a failed compile can
    // delete each pending node on its own.
    virtual void DetachChildren() = 0;
    // Moves every owned child onto a list of nodes to delete (through
    // doomedNext) and forgets it.
    virtual void HandOverChildren(MPrsObject*& doomed) = 0;

    int32_t line;
    // Set only while a finished compile looks for the nodes its callbacks reach.
    bool reached = false;
    // The next node to delete while a tree is freed.
    MPrsObject* doomedNext = nullptr;

protected:
    // Deletes what the node owns, node by node; the children's own destructors
    // then find nothing left to free.
    void DeleteOwned();
};

using MPrsPendingList = boost::intrusive::list<MPrsObject, boost::intrusive::constant_time_size<false>>;

// One statement, or a built-in call that is used as a statement or gives a value.
class MPrsStatement : public MPrsObject {
public:
    using MPrsObject::MPrsObject;
    ~MPrsStatement() override;
    void DetachChildren() override;
    void HandOverChildren(MPrsObject*& doomed) override;

    int32_t kind = 0;
    int32_t var = -1;
    int32_t flag = 0; // a flag of the built-in, or the low value of a case branch
    int32_t caseHigh = 0;
    MPrsExpression* e[5] = {};
    MPrsStatement* child = nullptr;
    MPrsStatement* elseList = nullptr;
    MPrsStringExpr* s1 = nullptr;
    MPrsStringExpr* s2 = nullptr;
    MPrsRealExpr* r1 = nullptr;
    MPrsStatement* next = nullptr;
    MPrsExpression* x = nullptr;
    // Set on the last statement of a list only: where control goes after it.
    // Not owned.
    MPrsStatement* continuation = nullptr;
    // The called user function; not owned.
    MPrsCallback* function = nullptr;
    // What running the statement counts against a callback's work budget: the
    // statement and the expression nodes it evaluates (set by the compile).
    int32_t work = 1;
};

// An integer expression or a condition.
class MPrsExpression : public MPrsObject {
public:
    using MPrsObject::MPrsObject;
    ~MPrsExpression() override;
    void DetachChildren() override;
    void HandOverChildren(MPrsObject*& doomed) override;

    int32_t kind = 0;
    int32_t value = 0; // the constant, or a variable id
    int32_t secondId = -1; // array_equal only
    MPrsExpression* e1 = nullptr;
    MPrsExpression* e2 = nullptr;
    MPrsExpression* e3 = nullptr;
    MPrsRealExpr* r1 = nullptr;
    MPrsRealExpr* r2 = nullptr;
    MPrsStringExpr* s1 = nullptr;
    MPrsStatement* call = nullptr;
    MPrsExpression* next = nullptr; // the next element of an initializer list
};

class MPrsRealExpr : public MPrsObject {
public:
    using MPrsObject::MPrsObject;
    ~MPrsRealExpr() override;
    void DetachChildren() override;
    void HandOverChildren(MPrsObject*& doomed) override;

    int32_t kind = 0;
    int32_t var = -1;
    double value = 0.0;
    MPrsRealExpr* r1 = nullptr;
    MPrsRealExpr* r2 = nullptr;
    MPrsExpression* e1 = nullptr; // array index, or the operand of int_to_real
    MPrsRealExpr* next = nullptr; // initializer list
};

class MPrsStringExpr : public MPrsObject {
public:
    static constexpr int32_t kMaxText = 320;

    using MPrsObject::MPrsObject;
    ~MPrsStringExpr() override;
    void DetachChildren() override;
    void HandOverChildren(MPrsObject*& doomed) override;

    int32_t kind = 0;
    int32_t var = -1;
    char text[kMaxText + 1] = {};
    MPrsExpression* e[4] = {};
    MPrsRealExpr* r1 = nullptr;
    MPrsStringExpr* left = nullptr;
    MPrsStringExpr* right = nullptr;
};

struct engine_callback_list_tag;
using MPrsCallbackHook = boost::intrusive::list_base_hook<boost::intrusive::tag<engine_callback_list_tag>,
                                                          boost::intrusive::link_mode<boost::intrusive::auto_unlink>>;

// One callback or user function (kind 0, which has a name).
class MPrsCallback : public MPrsObject, public MPrsCallbackHook {
public:
    using MPrsObject::MPrsObject;
    ~MPrsCallback() override;
    void DetachChildren() override;
    void HandOverChildren(MPrsObject*& doomed) override;

    int32_t kind = 0;
    int32_t controlId = -1; // the control variable of a ui_control callback
    MPrsStatement* body = nullptr;
    char* name = nullptr; // owned, user functions only
};

using MPrsCallbackList =
    boost::intrusive::list<MPrsCallback, boost::intrusive::base_hook<MPrsCallbackHook>,
                           boost::intrusive::constant_time_size<false>>;

// Node kinds shared by the builders and the executor.
namespace ScriptKind {

// Integer and condition expressions.
enum Expr : int32_t {
    kInvalid = 0,
    kIntConstant = 1,
    kConditionConstant = 2,
    kIntRead = 3,
    kAdd = 6, kSubtract = 7, kMultiply = 8, kDivide = 9, kModulo = 10, kRandom = 11,
    kChangeTimeWithPitch = 12, kShiftLeft = 13, kShiftRight = 14, kBitOr = 15, kBitAnd = 16,
    kNegate = 17, kBitNot = 18, kByMarks = 19, kAbs = 20, kLsb = 21, kMsb = 22, kByTrack = 23,
    kEventStatus = 24,
    kLess = 27, kGreater = 28, kLessEqual = 29, kGreaterEqual = 30, kEqual = 31, kNotEqual = 32,
    kRealLess = 33, kRealGreater = 34, kRealLessEqual = 35, kRealGreaterEqual = 36, kRealEqual = 37,
    kRealNotEqual = 38,
    kInRange = 39, kNot = 42, kAnd = 43, kOr = 44, kArrayEqual = 45, kPgsKeyExists = 46,
    kPgsStrKeyExists = 47,
    kCallResult = 50, kSearch = 51, kPgsGetKeyVal = 52, kBuiltinArrayCount = 53,
    kNumSlices = 54, kSliceStart = 55, kSliceLength = 56, kSliceIdxLoopStart = 57, kSliceIdxLoopEnd = 58,
    kSliceLoopCount = 59, kZoneSliceStart = 60, kZoneSliceLength = 61, kZoneSliceIdxLoopStart = 62,
    kZoneSliceIdxLoopEnd = 63, kZoneSliceLoopCount = 64, kFindGroup = 65, kFindModOrTarget = 66,
    kNumSlicesZone = 67, kGetSampleLength = 68, kMsToTicks = 69, kTicksToMs = 70, kRealToInt = 71,
    kSlotIdxToGuiIdx = 72, kGuiIdxToSlotIdx = 73, kKeyRangeMinNote = 74, kKeyRangeMaxNote = 75,
    kGetVoiceLimit = 76,
};

// Real expressions.
enum Real : int32_t {
    kRealConstant = 1, kRealRead = 2,
    kRealAdd = 4, kRealSubtract = 5, kRealMultiply = 6, kRealDivide = 7, kRealPow = 8,
    kRealNegate = 9, kRealSqrt = 10, kRealLog = 11, kRealExp = 12, kRealSin = 13, kRealCos = 14,
    kRealAbs = 15, kRealAcos = 16, kRealAsin = 17, kRealAtan = 18, kRealCeil = 19, kRealFloor = 20,
    kRealRound = 21, kRealTan = 22, kIntToReal = 34,
};

// String expressions.
enum String : int32_t {
    kLiteral = 1, kStringRead = 2, kIntAsText = 3, kRealAsText = 4, kGroupName = 5, kGetKeyName = 6,
    kGetKeyRangeName = 7, kOutputChannelName = 8, kGetFolder = 9, kGetEngineParDisp = 10,
    kGetMenuItemStr = 11, kFsGetFilename = 12, kGetEngineParDispM = 13, kGetControlParStr = 14,
    kGetControlParStrArr = 15, kConcat = 16, kPgsGetStrKeyVal = 17, kGetSample = 18,
};

// Statements: the built-in calls by their number, control flow in 60 to 63.
enum Statement : int32_t {
    kIntAssign = 1, kRealAssign = 2, kStringAssign = 3, kControlDeclaration = 4,
    kAddMenuItem = 5, kAddTextLine = 6, kSetText = 7, kSetKnobLabel = 8, kSetKnobUnit = 9,
    kSetKeyType = 10, kSetKeyColor = 11, kSetKeyPressed = 12, kSetKeyName = 13, kSetControlPar = 14,
    kSetControlParArr = 15, kSetControlParStr = 16, kSetGroupDynParName = 17,
    kSetMenuItemVisibility = 18, kSetMenuItemValue = 19, kSetMenuItemStr = 20, kSetListener = 22,
    kChangeListenerPar = 23, kHidePart = 24, kSetTableStepsShown = 25, kSetKnobDefval = 26,
    kLoadIrSample = 27, kLoadIrSampleM = 28, kLoadMidiFile = 29, kSaveMidiFile = 30, kMfInsertFile = 31,
    kMoveControl = 33, kMoveControlPx = 34, kSetControlHelp = 35, kSaveArray = 36, kLoadArray = 37,
    kSaveArrayStr = 38, kLoadArrayStr = 39, kAttachZone = 40, kAttachLevelMeter = 41, kGetFontId = 42,
    kSetUiWfProperty = 43, kGetUiWfProperty = 44, kSetEventPar = 45, kGetEventPar = 46,
    kSetEventParArr = 47, kGetEventParArr = 48, kGetControlPar = 49, kGetControlParArr = 50,
    kGetMenuItemValue = 51, kGetMenuItemVisibility = 52, kFindZone = 53, kIsZoneEmpty = 54,
    kSetEnginePar = 55, kGetEnginePar = 56, kSetEngineParM = 57, kGetEngineParM = 58,
    kGetPurgeState = 59,
    kIf = 60, kWhile = 61, kSelect = 62, kCase = 63,
    kMessage = 64, kAllowGroup = 65, kDisallowGroup = 66, kIgnoreEvent = 67, kDontUseMachineMode = 68,
    kExit = 69, kCall = 70, kChangeTune = 71, kChangePan = 72, kChangeVol = 73, kChangeNote = 74,
    kChangeVelo = 75, kInc = 76, kDec = 77, kPlayNote = 78, kWait = 79, kWaitAsync = 80, kWaitTicks = 81,
    kStopWait = 82, kSetEventMark = 83, kGetEventMark = 84, kDeleteEventMark = 85, kSetKillPriority = 86,
    kFadeOut = 87, kFadeIn = 88, kNoteOff = 89, kSort = 90, kGetEventIds = 91, kIgnoreController = 92,
    kSetController = 93, kSetRpn = 94, kSetNrpn = 95, kLoadPatch = 96, kLoadNextPatch = 97,
    kResetEngine = 98, kPurgeGroup = 99, kFsNavigate = 100, kUnloadSlot = 101,
    kResetRlsTrigCounter = 102, kWillNeverTerminate = 103, kIgnoreMidi = 104, kSetMidi = 105,
    kRedirectMidi = 106, kRedirectOutput = 107, kSetSkinOffset = 108, kReadPersistentVar = 109,
    kCcDeliveryRequest = 110, kPgsSetKeyVal = 111, kPgsSetStrKeyVal = 112, kSetUiHeight = 113,
    kSetUiHeightPx = 114, kSetUiWidthPx = 115, kSetScriptTitle = 116, kResetVztTimer = 117,
    kMfGetNumTracks = 118, kMfGetNext = 119, kMfGetPrev = 120, kMfGetNextAt = 121, kMfGetPrevAt = 122,
    kMfGetFirst = 123, kMfGetLast = 124, kMfGetChannel = 125, kMfGetCommand = 126, kMfGetByteOne = 127,
    kMfGetByteTwo = 128, kMfGetEventPar = 129, kMfGetId = 130, kMfGetNoteLength = 131, kMfGetPos = 132,
    kMfGetTrackIdx = 133, kMfGetLength = 134, kMfSetChannel = 135, kMfSetCommand = 136,
    kMfSetByteOne = 137, kMfSetByteTwo = 138, kMfSetEventPar = 139, kMfSetNoteLength = 140,
    kMfSetExportArea = 141, kMfSetMark = 142, kMfGetMark = 143, kMfReset = 144, kMfSetPos = 145,
    kMfSetLength = 146, kMfRemoveEvent = 147, kMfInsertEvent = 148, kMfSetBufferSize = 149,
    kMfGetBufferSize = 150, kGetKeyType = 151, kGetKeyColor = 152, kGetKeyTriggerstate = 153,
    kSetKeyrange = 154, kRemoveKeyrange = 155, kSetKeyPressedSupport = 156, kSetTouchstripPar = 157,
    kGetGroupPar = 158, kSetSnapshotType = 159, kSetVoiceLimit = 160, kSetUiColor = 161,
    kWatchNotification = 162, kWatchArrayIdx = 163, kSetNumUserZones = 165, kDetectPitch = 166,
    kDetectRms = 167, kDetectPeak = 168, kDetectLoudness = 169, kDetectInstrumentType = 170,
    kDetectDrumType = 171, kDetectSampleType = 172, kSetSample = 173, kSetZonePar = 174,
    kGetZonePar = 175, kSetLoopPar = 176, kGetLoopPar = 177, kMfCopyExportArea = 178,
    kMfSetNumExportAreas = 179,
};

} // namespace ScriptKind
