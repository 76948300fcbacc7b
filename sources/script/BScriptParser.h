#pragma once
// The script engine of one script slot: compiles a script text into its
// callbacks and keeps the results of the last compile for its callers.

#include "script/BScriptWatchList.h"
#include "script/ScriptHost.h"
#include "script/ScriptTree.h"
#include "script/ScriptWorkBudget.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class BPoolMem;
class MIDIScanner;
struct BEngineEvent;
struct ScriptWaitRecord;

class BScriptParser {
public:
    static constexpr int32_t kCallbackTypeCount = 15;
    static constexpr int32_t kNoteCallback = 1;
    static constexpr int32_t kReleaseCallback = 2;
    static constexpr int32_t kControllerCallback = 3;
    static constexpr int32_t kPolyAtCallback = 4;
    static constexpr int32_t kInitCallback = 5;
    static constexpr int32_t kUIControlCallback = 6;
    static constexpr int32_t kMidiInCallback = 9;
    static constexpr int32_t kAsyncCompleteCallback = 13;
    static constexpr int32_t kPersistenceChangedCallback = 14;

    // The lexer is the engine's own, shared by all its script engines.
    BScriptParser(ScriptHost* host, MIDIScanner* lexer);
    BScriptParser(const BScriptParser&) = delete;
    BScriptParser& operator=(const BScriptParser&) = delete;
    virtual ~BScriptParser();

    // Instrument slot -1 marks a script of the rack itself.
    void SetOwner(int32_t instrumentSlot, int32_t scriptSlot);
    int32_t GetOwnerSlot() const { return ownerSlot_; }
    int32_t GetOwnerScriptSlot() const { return ownerScriptSlot_; }
    bool IsMultiScript() const { return ownerSlot_ < 0; }

    // Drops everything a compile declared, before a compile that replaces it;
    // the root panel (UI id 0) stays as the first panel.
    void ResetUIControls();
    int32_t GetUIControlCount() const { return uiControlCount_; }

    // --- Section: user-interface controls (ScriptUIDeclarations.cpp,
    // ScriptControlPars.cpp).
    struct UIControl;
    struct UIAutomatable;
    struct UIButtonControl;
    struct UIMenuControl;
    struct UIKnobControl;
    struct UIValueEditControl;
    struct UILabelControl;
    struct UILevelMeterControl;
    struct UISliderControl;
    struct UISwitchControl;
    struct UITableControl;
    struct UIWaveFormControl;
    struct UIWaveTableControl;
    struct UIFileSelectorControl;
    struct UITextEditControl;
    struct UIXYControl;
    struct UIMouseArea;
    struct UIPanelControl;
    class UIControlLists;
    static constexpr int32_t kMaxControlsPerKind = 999;
    // The type code of an XY pad's variable and the pad's front-end kind.
    static constexpr int32_t kXYTypeCode = 21;
    static constexpr int32_t kXYKind = 13;
    // A text edit's variable: its text is the control's text.
    static constexpr int32_t kTextEditTypeCode = 19;
    static constexpr int32_t kTextEditKind = 10;
    // The parse-time builder of `declare ui_...`: letter is the control's
    // keyword letter (b button, w waveform, t wavetable, m menu, k knob,
    // v value edit, T table, s slider, S switch, e text edit, f file
    // selector, x XY pad, a mouse area, p panel, l label, L level meter).
    // The declaration statement, appended to the init callback by the caller.
    MPrsStatement* DeclareUIControl(const char* name, MPrsExpression* size, char letter, MPrsExpression* a1,
                                    MPrsExpression* a2, MPrsExpression* a3);
    // The new record, or null after reporting why not.
    UIControl* CreateUIControl(const char* name, int32_t typeCode, int32_t size);
    // The declaration's arguments: a knob's, value edit's range and ratio, a
    // slider's range, a table's grid and range, a label's or waveform's grid.
    void InitUIControl(int32_t uiId, int32_t a, int32_t b, int32_t c);
    // By front-end kind (1..16) and index in its list; null outside.
    int32_t GetControlCount(int32_t kind) const;
    UIControl* GetControl(int32_t kind, int32_t index);
    const UIControl* GetControl(int32_t kind, int32_t index) const;
    // The control of a UI id (aliases followed), with its front-end kind; null
    // when the id names no control.
    UIControl* FindControl(int32_t uiId, int32_t* kind = nullptr);
    // The control built-ins; `index` < 0 for none.
    void SetControlPar(int32_t uiId, int32_t parameter, int32_t value);
    void SetControlParArr(int32_t uiId, int32_t parameter, int32_t value, int32_t index);
    void SetControlParStr(int32_t uiId, int32_t parameter, const char* text, int32_t index = 0);
    int32_t GetControlParInt(int32_t uiId, int32_t parameter, int32_t index = -1);
    // set_knob_defval: a value outside the control's range is reported and
    // clamped into it; set_table_steps_shown: false unless a table.
    void SetKnobDefault(int32_t uiId, int32_t value);
    bool SetTableStepsShown(int32_t uiId, int32_t count);
    // The control of that front-end kind a built-in names; null after the
    // message that says why not.
    UIControl* FindControlOfKind(int32_t uiId, int32_t kind, const char* notDeclared, const char* notOfKind);
    UIMenuControl* FindMenu(int32_t uiId, const char* notDeclared, const char* notMenu);
    // attach_level_meter: the meter's source, checked as the panel reads it.
    void AttachLevelMeter(int32_t uiId, int32_t slot, int32_t group, int32_t channel, int32_t genericIndex);
    // get_menu_item_str: empty for an index outside the items.
    void GetMenuItemText(int32_t uiId, int32_t index, char* out, size_t size);
    // fs_get_filename: mode 0 the picked file's name without extension, 1
    // with it, 2 its path.
    void GetFileSelectorText(int32_t uiId, int32_t mode, char* out, size_t size);
    void GetControlParStr(int32_t uiId, int32_t parameter, int32_t index, char* out, size_t size);
    // What the user did to a control, written by the front end; clamped as
    // the script's own writes are, and raising the values-changed flag.
    void SetControlValueFromUI(int32_t kind, int32_t index, int32_t value, int32_t element = -1);
    // A file selector takes `field` 0 (path), 1 (name) or 2 (name without
    // extension); other kinds only field 0.
    void SetControlTextFromUI(int32_t kind, int32_t index, const char* text, int32_t field = 0);
    // The moves fs_navigate counted for file selector `index`, cleared.
    int32_t TakeFileSelectorMoves(int32_t index);
    // Whether file selector `index` was declared or had its base path
    // written since the last call; cleared.
    bool TakeFileSelectorChanged(int32_t index);
    // Whether the script wrote a selector's file since the last call; cleared.
    bool TakeFileSelectorsReselect() { return std::exchange(fileSelectorsReselect_, false); }
    void SetXYValueFromUI(int32_t index, int32_t entry, double value);
    // add_menu_item with the entry's visibility; a menu's first entry
    // replaces its placeholder.
    void AddMenuEntry(int32_t uiId, const char* text, int32_t value, bool visible);
    // An XY pad's value at the element, held to 0..1; other controls keep theirs.
    void SetXYValue(int32_t uiId, int32_t element, double value);
    // The panel state word (the pointer's modifier keys) of the kinds that
    // keep one; a table's or XY pad's active index (`both`: also the index
    // the pointer is on); an XY pad's event value or a mouse area's drop
    // point; one entry of a mouse area's drop list 2..4 (null clears it).
    void SetControlStateFromUI(int32_t kind, int32_t index, uint32_t state);
    void SetControlCursorFromUI(int32_t kind, int32_t index, int32_t cursor, bool both);
    void SetControlPositionFromUI(int32_t kind, int32_t index, int32_t first, int32_t second);
    void SetMouseAreaDropItemFromUI(int32_t index, int32_t list, int32_t item, const char* text);
    // set_ui_height: rows (-1 none set) and set_ui_height_px: pixels (0 none).
    int32_t GetUIHeightRows() const { return uiHeightRows_; }
    int32_t GetUIHeightPixels() const { return uiHeightPixels_; }
    // set_skin_offset: where the panel's skin picture starts (0 none set).
    int32_t GetSkinOffset() const { return skinOffset_; }
    // The panel size with its range messages, clamped (bodies in ScriptInstrumentPanel.cpp).
    void SetUIHeightRows(int32_t rows);
    void SetUIHeightPixels(int32_t pixels);
    void SetUIWidth(int32_t pixels);
    void SetUIColor(int32_t colour);
    // The ids 16385..16391 stand for the instrument's icon, wallpaper, library
    // texts and pictures and the panel size: true when `uiId` is one of them
    // (the call is then handled).
    static bool IsInstrumentPseudoId(int32_t uiId) { return uiId >= 16385 && uiId <= 16391; }
    void SetInstrumentPar(int32_t uiId, int32_t parameter, int32_t value);
    void SetInstrumentParStr(int32_t uiId, int32_t parameter, const char* text);
    int32_t GetInstrumentPar(int32_t uiId, int32_t parameter);
    void GetInstrumentParStr(int32_t uiId, int32_t parameter, char* out, size_t size);
    // get_font_id: every call appends; 6789 for the first name.
    int32_t RegisterFontName(const char* name);
    const std::vector<std::string>& GetCustomFonts() const { return customFonts_; }
    // set_listener's accepted value per signal 1..4 (0 none).
    int32_t GetListenerValue(int32_t signal) const
    {
        return signal >= 1 && signal <= 4 ? listenerValues_[static_cast<size_t>(signal)] : 0;
    }
    // set_ui_wf_property and get_ui_wf_property on a waveform control's variable.
    bool SetWaveformProperty(int32_t property, int32_t variable, int32_t value, int32_t index);
    int32_t GetWaveformProperty(int32_t property, int32_t variable, int32_t index);
    // get_zone_par, get_loop_par and get_sample.
    int32_t GetZoneParQuery(int32_t zoneId, int32_t parameter);
    int32_t GetLoopParQuery(int32_t zoneId, int32_t loop, int32_t parameter);
    void GetSampleQuery(int32_t zoneId, int32_t what, char* out, size_t size);

    // 0 when the text compiled cleanly, 1 after a compile error (no callbacks are
    // left then), -1 for a null or empty text.
    int Compile(const char* text, bool checkOnly, bool applySideEffects);

    const std::string& GetErrorText() const { return errorText_; }
    int32_t GetErrorLine() const { return errorLine_; }
    bool HasInitCallback() const { return hasInit_; }
    bool HasPersistenceChangedCallback() const { return hasPersistenceChanged_; }
    int32_t GetCurrentCallbackType() const { return currentCallbackType_; }

    // The registered callbacks of a kind (0: the user functions), in source order.
    const MPrsCallbackList& GetCallbacks(int32_t type) const { return callbacks_[static_cast<size_t>(type)]; }
    size_t GetCallbackCount(int32_t type) const { return callbacks_[static_cast<size_t>(type)].size(); }
    const MPrsCallback& GetCallback(int32_t type, size_t index) const;
    void FreeCallbacks();

    // "ERROR (line %d): %s" at the lexer's line; a later report replaces an earlier one.
    void ReportCompileError(const char* message);
    void ReportCompileError(int32_t line, const char* message);

    // Parser hooks: a header builds its callback or function, its end stores the
    // threaded body, the complete item registers it. A check-only compile builds
    // and registers nothing.
    MPrsCallback* BuildCallbackHeader(int32_t type, const char* controlName = nullptr);
    MPrsCallback* BuildFunctionHeader(const char* name);
    void FinishCallback(MPrsCallback* callback, MPrsStatement* body);
    void FinishFunction(MPrsCallback* function, MPrsStatement* body);
    void RegisterCallback(MPrsCallback* callback);
    // Deletes every node still pending from the current compile, each on its own
    // whatever links it still holds; the failed compile frees its callbacks first.
    void DiscardCompileObjects();

    // Variables. Ids below kFirstUserVariableId are built-in variables, user variables
    // count up from it in declaration order, -1 is none.
    static constexpr int32_t kFirstUserVariableId = 0x8000;
    static constexpr int32_t kMaxArrayCells = 1000000;
    static constexpr int32_t kKindInteger = 0;
    static constexpr int32_t kKindReal = 1;
    static constexpr int32_t kKindRefArg = 2;
    static constexpr int32_t kKindPolyphonic = 3;
    static constexpr int32_t kKindIntArray = 4;
    static constexpr int32_t kKindRealArray = 5;
    static constexpr int32_t kKindString = 6;
    static constexpr int32_t kKindStringArray = 7;
    static constexpr int32_t kKindConstInteger = 28;
    static constexpr int32_t kKindConstReal = 29;
    // The user-interface controls (ui_knob ...), whose value reads as an integer.
    static bool IsControlVariableKind(int32_t kind) { return kind >= 10 && kind <= 26 && kind != 24; }

    class VariableBase;
    class Variable;
    class VariableReal;
    class VariableRefArg;
    class VariablePoly;
    class VariableArray;
    class VariableRealArray;
    class VariableString;
    class VariableStringArray;

    // Where names, texts and elements are stored; null: the heap.
    void SetScriptPool(BPoolMem* pool) { scriptPool_ = pool; }
    BPoolMem* GetScriptPool() const { return scriptPool_; }

    int32_t FindVariable(std::string_view name) const;
    // The new variable's id, or -1 after reporting why not; the builders check for init.
    // The third argument is the element count of an array kind, else the value.
    int32_t DeclareVariable(const char* name, int32_t kind, int32_t sizeOrValue);
    VariableBase* ResolveAlias(int32_t position) const;
    // The user variable of an id, aliases followed; null for any other id.
    VariableBase* GetUserVariable(int32_t id) const;
    size_t GetVariableCount() const { return variables_.size(); }
    void ClearVariables();
    // An event made from another takes over its per-event values (-1: none, the
    // declared values). Runs on the audio thread.
    void CopyPolyphonicValues(int32_t fromSlot, int32_t toSlot);

    // Declaration builders: letter i, c, p, a, S or s for the integer, integer
    // constant, polyphonic, integer array, string array and string forms; f, c or
    // A for the real, real constant and real array forms. The size and the
    // initializers (a list through `next`) are consumed.
    void BuildDeclaration(char letter, const char* name, MPrsExpression* size = nullptr,
                          MPrsExpression* initializers = nullptr);
    void BuildRealDeclaration(char letter, const char* name, MPrsExpression* size = nullptr,
                              MPrsRealExpr* initializers = nullptr);
    // Persistence 1 for make_instr_persistent, 2 for make_persistent.
    void MakePersistent(const char* name, int32_t persistence);

    ScriptHost* GetHost() const { return host_; }
    MIDIScanner* GetLexer() const { return lexer_; }
    bool IsCheckOnly() const { return checkOnly_; }

    // Run flags, the word the run entries return.
    static constexpr int32_t kRunFlagRunning = 1;
    static constexpr int32_t kRunFlagStartedNote = 2;
    static constexpr int32_t kCallStackSize = 2048;

    // --- Section: parse tree builders.
    // Every builder returns null in a check-only compile and after a refusal;
    // operators and kinds are the ScriptKind numbers.
    MPrsExpression* BuildIntConstant(int32_t value);
    MPrsExpression* BuildConditionConstant(bool value);
    MPrsRealExpr* BuildRealConstant(double value);
    // Letter t: a literal (text, cut to its first MPrsStringExpr::kMaxText
    // characters); i: an integer as text; r: a real as text; &: a concatenation.
    MPrsStringExpr* BuildString(char letter, const char* text, MPrsExpression* integer = nullptr,
                                MPrsRealExpr* real = nullptr, MPrsStringExpr* left = nullptr,
                                MPrsStringExpr* right = nullptr);
    MPrsExpression* BuildIntBinary(MPrsExpression* left, MPrsExpression* right, int32_t kind);
    MPrsExpression* BuildIntUnary(MPrsExpression* operand, int32_t kind);
    MPrsExpression* BuildRange(MPrsExpression* value, MPrsExpression* low, MPrsExpression* high);
    MPrsRealExpr* BuildRealBinary(MPrsRealExpr* left, MPrsRealExpr* right, int32_t kind);
    // int_to_real takes its operand in `integer`.
    MPrsRealExpr* BuildRealUnary(MPrsRealExpr* operand, int32_t kind, MPrsExpression* integer = nullptr);
    MPrsExpression* BuildRealCompare(MPrsRealExpr* left, MPrsRealExpr* right, int32_t kind);
    MPrsExpression* BuildIntVariableRef(const char* name, MPrsExpression* index);
    MPrsRealExpr* BuildRealVariableRef(const char* name, MPrsExpression* index);
    MPrsStringExpr* BuildStringVariableRef(const char* name, MPrsExpression* index);
    MPrsStatement* AppendStatement(MPrsStatement* list, MPrsStatement* statement);
    MPrsExpression* AppendInitializer(MPrsExpression* list, MPrsExpression* expression);
    MPrsRealExpr* AppendInitializer(MPrsRealExpr* list, MPrsRealExpr* expression);
    void LinkContinuations(MPrsStatement* list, MPrsStatement* continuation);

    // A built-in call (its grammar token, 0 for none, is checked against the
    // context first), operands in argument order.
    MPrsStatement* BuildCall(int token, int32_t kind, std::initializer_list<MPrsExpression*> integers = {},
                             std::initializer_list<MPrsStringExpr*> strings = {}, MPrsRealExpr* real = nullptr);
    // A built-in that names a variable or control; `check` says how the name is
    // checked: c control, a array, i/r/s assignment target, v any user variable.
    // `index` goes to x (the element of a result variable).
    MPrsStatement* BuildNamedCall(int token, int32_t kind, char check, const char* name,
                                  std::initializer_list<MPrsExpression*> integers = {},
                                  std::initializer_list<MPrsStringExpr*> strings = {},
                                  MPrsExpression* index = nullptr);
    MPrsStatement* BuildAssignment(char type, const char* name, MPrsExpression* index, MPrsExpression* value,
                                   MPrsRealExpr* realValue, MPrsStringExpr* textValue);
    // The value of a built-in call inside an expression.
    MPrsExpression* WrapCall(MPrsStatement* call);
    // Integer built-ins with an expression kind of their own.
    MPrsExpression* BuildIntFunction(int token, int32_t kind, MPrsExpression* e1 = nullptr,
                                     MPrsExpression* e2 = nullptr, MPrsExpression* e3 = nullptr,
                                     MPrsStringExpr* s1 = nullptr, MPrsRealExpr* r1 = nullptr);
    MPrsStringExpr* BuildStringFunction(int token, int32_t kind, std::initializer_list<MPrsExpression*> integers,
                                        MPrsStringExpr* left = nullptr);
    // num_elements, search, array_equal, get_ui_id / get_id.
    MPrsExpression* BuildArrayQuery(int token, const char* name, MPrsExpression* value = nullptr,
                                    const char* secondName = nullptr);
    MPrsStatement* BuildIf(MPrsExpression* condition, MPrsStatement* thenList, MPrsStatement* elseList);
    MPrsStatement* BuildWhile(MPrsExpression* condition, MPrsStatement* body);
    MPrsStatement* BuildSelect(MPrsExpression* value, MPrsStatement* cases);
    MPrsStatement* BuildCase(MPrsExpression* low, MPrsExpression* high, MPrsStatement* body);
    MPrsStatement* BuildFunctionCall(const char* name);
    MPrsStatement* BuildReadPersistent(const char* name);

    // Unlinks a node from the compile and deletes it with what it owns.
    void DiscardNode(MPrsObject* node);

    // Conditional code. The list is the instrument's, shared by its script slots;
    // null for the multi.
    void SetConditionList(std::vector<std::string>* conditions) { conditions_ = conditions; }
    void SetCondition(const char* name);
    void ResetCondition(const char* name);
    // 1 set, 0 not set (always in a check), -1 without a list.
    int IsConditionSet(const char* name) const;
    // The statements of a USE_CODE_IF (keep when set) or USE_CODE_IF_NOT block.
    MPrsStatement* UseCodeIf(const char* name, bool whenSet, MPrsStatement* statements);

    void DisableLogging(MPrsExpression* type);
    // watch_var: the variable, watched whole, is reported after each
    // assignment the rest of the script makes to it.
    void WatchVariable(int token, const char* name);
    const BScriptWatchList& GetWatchList() const { return watchList_; }
    // After the init callback: every watched variable once, while the
    // debugger is attached.
    void ReportWatchedVariables();
    // One variable whose values came from outside (an array file), once per
    // watched element or once whole.
    void ReportWatchedVariable(int32_t id);
    bool IsWatchingLogged() const { return IsLogging(kLogWatching); }
    bool IsMessageLogged() const { return IsLogging(kLogMessage); }
    bool IsWarningLogged() const { return IsLogging(kLogWarning); }
    void SetMakePerfview() { if (!checkOnly_) makePerfview_ = true; }
    // load_performance_view: the instrument's view document of that name
    // declares its controls; the script then provides the instrument's view.
    void LoadPerformanceView(const char* name);
    void SetHideInstIcon() { if (!checkOnly_) hideInstIcon_ = true; }
    void SetShowLibraryTab() { if (!checkOnly_ && !IsMultiScript()) showLibraryTab_ = true; }
    bool HasMakePerfview() const { return makePerfview_; }
    bool HasHideInstIcon() const { return hideInstIcon_; }
    bool HasShowLibraryTab() const { return showLibraryTab_; }

    // --- Section: context checks.
    // Whether a built-in (named by its grammar token) may be called in this
    // script kind and callback; reports the compile error when not.
    bool CheckCallContext(int token);
    // The id of the control (or variable) a built-in names, or -1 after
    // reporting why it may not.
    int32_t CheckControlOperand(int token, const char* name);
    // Reports a built-in variable read where it is not allowed; the read is
    // built anyway.
    void CheckBuiltinVariableRead(int32_t id, const char* name);
    // The id of a variable that may be assigned ('i' integer, 'r' real,
    // 's' string target), or -1 after reporting why not.
    int32_t CheckAssignTarget(const char* name, char type);
    // The id of the array a built-in names (num_elements, search,
    // array_equal, the array files, the detect results), or -1 after reporting.
    int32_t CheckArrayOperand(int token, const char* name);
    // Builders call the operand checks only after CheckCallContext passed, so
    // that the first refusal is the one reported. get_ui_id and get_id get what
    // the lookup found even after a report: their constant holds it.

    // Whether a passing use of %GROUPS_AFFECTED asked for the list of affected
    // groups before note and release callbacks.
    bool NeedsGroupsAffected() const { return readsGroupsAffected_; }
    // Called when a compile that replaces the running script starts.
    void ClearContextMarks() { readsGroupsAffected_ = false; }
    // Lets tests and builders place the checks inside a given callback kind.
    void SetCurrentCallbackType(int32_t type) { currentCallbackType_ = type; }

    // --- Section: executor.
    // Runs a statement list from `first`; with a result slot, runs the one
    // statement and stores its value. 1: ran to the end of what it was given,
    // 0: the callback stopped (exit, a wait, no free note record).
    uint8_t Execute(MPrsStatement* first, int32_t* result);
    // Returns from the current callback instance's latest user-function call:
    // false (and call depth 0) when the instance has no frame left. Frames of
    // other, suspended instances stay where they are.
    bool PopCall(MPrsStatement*& continuation);
    // Wait length in time-stamp units (1/1024 frame), at least 1. 64 bits: a
    // long wait at a high rate does not fit 32.
    int64_t MicrosecondsToStamp(int64_t microseconds) const;
    // Run state as a run entry sets it up (kind, event, instance, call depth,
    // may-wait flag); the run flags start at "running".
    void SetRunState(int32_t kind, BEngineEvent* event, int32_t instanceId, int32_t callDepth, uint8_t mayWait);
    int32_t GetRunFlags() const { return runFlags_; }
    int32_t GetCallDepth() const { return callDepth_; }
    int32_t GetCallStackTop() const { return callStackTop_; }
    int32_t GetCurrentLine() const { return currentLine_; }
    static constexpr int32_t kWhileLimit = 1000000;
    // A callback draws on the host's buffer budget, shared by every script of
    // the engine (ScriptWorkBudget). Without one, each run and resumption has
    // this much of its own: less than a loop that runs into the iteration
    // limit with a body of two statements, which is runaway work too. Init
    // runs outside the audio thread, always on a budget of its own, and may
    // do more.
    static constexpr int64_t kWorkBudget = 8000000;
    static constexpr int64_t kInitWorkBudget = 16 * kWorkBudget;
    // The work spent of the budget the running (or last) callback drew on.
    int64_t GetWorkDone() const { return budget_->GetSpent(); }
    // Off only to measure what the counting costs: nothing is counted or stopped.
    void SetWorkCounted(bool counted) { workCounted_ = counted; }
    // Levels of expression nesting a compile accepts (the terms of a sum nest
    // one level each). Sized so that evaluating the deepest tree fits the stack of
    // the smallest thread that runs scripts.
    static constexpr int32_t kMaxExpressionDepth = 512;
    // Levels a built-in whose value an expression takes counts for: its
    // statement's frames weigh that much more than an operator's.
    static constexpr int32_t kBuiltinCallLevels = 16;
    // Nesting of the evaluators: a deeper tree (only one built by other means
    // than a compile) reads 0 instead of running the audio thread out of stack.
    static constexpr int32_t kMaxEvalDepth = kMaxExpressionDepth;

    // --- Section: expressions and built-in variables.
    int32_t EvalInt(const MPrsExpression* expression);
    bool EvalCondition(const MPrsExpression* expression);
    double EvalReal(const MPrsRealExpr* expression);
    // Writes at most MPrsStringExpr::kMaxText characters and a zero.
    void EvalString(const MPrsStringExpr* expression, char* out);
    // Writes at most size - 1 characters and a zero (nothing when size is 0).
    void EvalString(const MPrsStringExpr* expression, char* out, size_t size);
    // Ids below kFirstUserVariableId are built-in variable numbers. The index
    // is ignored by scalars.
    int32_t ReadIntVariable(int32_t id, int32_t index, int32_t line);
    double ReadRealVariable(int32_t id, int32_t index);
    void ReadStringVariable(int32_t id, bool hasIndex, int32_t index, char* out, size_t size);
    // array_equal: element counts must match; built-in lists compare at most
    // their first 128 values.
    bool CompareArrays(int32_t idA, int32_t idB);
    // The value of one real operator or function (real expression kinds) on
    // its operands; the right operand only counts for binary kinds.
    static double ApplyRealOperator(int32_t kind, double left, double right);
    // real_to_int: NaN gives 42, the rest is clipped to 32 bits and truncated.
    static int32_t RealToInt(double value);
    // Negative input gives 0, overflow 2147483647.
    int32_t MicrosecondsToFrames(int64_t microseconds) const;
    // 960 ticks to the quarter note at the engine's tempo.
    int32_t MicrosecondsToTicks(int32_t microseconds) const;
    int32_t TicksToMicroseconds(int32_t ticks) const;
    // Restarts $VZT_TIMER (reset_vzt_timer, and every compile).
    void ResetVztTimer();
    // For outside readers such as the remote automation: no warnings; false,
    // with 0, 0.0 or the empty text, when the name or the index does not fit.
    bool ReadIntByName(std::string_view name, int32_t index, int32_t& value) const;
    bool ReadRealByName(std::string_view name, int32_t index, double& value) const;
    bool ReadTextByName(std::string_view name, int32_t index, std::string& text) const;

    // --- Section: array files (bodies in ScriptArrayAccess.cpp). The size of
    // the user's integer (or string) array of that name, -1 when there is none.
    int32_t GetArraySizeByName(std::string_view name, bool strings) const;
    // sort: an integer or real array, or a table's columns, ascending for
    // direction 0 and descending otherwise; other variables stay.
    void SortArray(int32_t variable, int32_t direction);
    // False unless the array's size equals the vector's.
    bool CopyIntArrayOut(std::string_view name, std::vector<int32_t>& values) const;
    bool CopyStringArrayOut(std::string_view name, std::vector<std::string>& values) const;
    // As many elements as both hold are replaced, in place: run while the
    // audio thread stands, so that it never sees a half-filled array.
    bool ReplaceIntArrayValues(std::string_view name, const std::vector<int32_t>& values);
    bool ReplaceStringArrayValues(std::string_view name, const std::vector<std::string>& values);

    // --- Section: sample-analysis results, stored by the engine's handler
    // (the script's own thread or, for a queued request, while the audio
    // thread stands). A result for a variable of another kind, or for an
    // element outside the array, is not stored.
    // Whether the variable (or its element, -1 for a plain variable) takes a
    // real result, or an integer one.
    bool AcceptsResult(int32_t variable, int32_t arrayIndex, bool real) const;
    void StoreRealResult(int32_t variable, float value, int32_t line, int32_t arrayIndex);
    void StoreIntegerResult(int32_t variable, int32_t value, int32_t line, int32_t arrayIndex);
    // Each compile that may run takes a new number from a process-wide count:
    // a request carries the number of the script that made it.
    uint64_t GetCompileSerial() const { return compileSerial_; }

    // --- Section: messages and warnings.
    void ReportRuntimeWarning(const char* text);
    // The same report even while warnings are switched off: for a callback
    // the executor had to stop.
    void ShowRuntimeWarning(const char* text);
    void ReportCompileWarning(const char* text);
    void PrintMessage(const char* text);
    // Out-of-bounds array access: is-read picks the read or the write text.
    void ArrayIndexWarning(const char* arrayName, int32_t arraySize, int32_t index, bool isRead);
    // Logging switches, the values of the $OV_LOG_ constants; disable_logging
    // clears them, a compile sets them again.
    static constexpr int32_t kLogWatching = 0;
    static constexpr int32_t kLogMessage = 1;
    static constexpr int32_t kLogWarning = 2;
    void SetLogging(int32_t type, bool enabled);
    bool IsLogging(int32_t type) const;
    // At the start of a compile: every switch on, the first warning forgotten.
    void ResetMessages();
    // "WARNING (line %d): %s" of the first compile warning, empty when none.
    const std::string& GetFirstWarningText() const { return firstWarningText_; }
    int32_t GetFirstWarningLine() const { return firstWarningLine_; }
    // Longest status text; a run-time warning is cut to this with its prefix.
    static constexpr size_t kStatusTextLength = 256;
    static constexpr size_t kWarningLength = 255;

    // --- Section: run entries and persistence.
    // Runs the callback of a kind for an event (init: a blank record; ui_control:
    // the UI event, whose data1 is the control variable's id). 0 when there is no
    // such callback, else the run flags.
    int32_t RunCallback(int32_t kind, BEngineEvent* event);
    // Continues a suspended instance from its wait record; the run flags.
    int32_t ResumeCallback(ScriptWaitRecord* wait);
    int32_t GetRunKind() const { return runKind_; }
    int32_t GetCallbackInstanceId() const { return instanceId_; }

    // One "name value" text per persistent variable, in declaration order; the
    // skip flag leaves out the instrument-only ones (snapshots).
    void WritePersistentLines(std::vector<std::string>& lines, bool skipInstrumentPersistent) const;
    // Writes the value of one text into the variable it names. A text naming no
    // user variable, or whose value does not read, leaves everything unchanged.
    void RestorePersistentLine(std::string_view line);
    // The texts the next init callback restores at its end.
    void SetStoredValues(std::vector<std::string> lines) { storedValues_ = std::move(lines); }
    size_t GetStoredValueCount() const { return storedValues_.size(); }
    // Restores every queued text in order, then empties the queue.
    void ApplyStoredValues();
    // read_persistent_var: restores the queued text of that exact name now and
    // takes it off the queue. Init callback only.
    void ReadPersistentVar(const char* name);

    // The script reads %GROUPS_AFFECTED, so note and release runs compute it.
    void SetReadsGroupsAffected(bool reads) { readsGroupsAffected_ = reads; }
    bool ReadsGroupsAffected() const { return readsGroupsAffected_; }
    // The engine's buffer for the groups-affected list, sized to the instrument's
    // groups; the previous one is handed back for the engine to free.
    int32_t* ReplaceGroupsAffectedBuffer(int32_t* buffer, int32_t capacity);
    const int32_t* GetGroupsAffected() const { return groupsAffected_; }
    int32_t GetGroupsAffectedCount() const { return groupsAffectedCount_; }
    int32_t GetGroupsAffectedCapacity() const { return groupsAffectedCapacity_; }
    static constexpr int32_t kMaxSlotsAffected = 64;
    const int32_t* GetSlotsAffected() const { return slotsAffected_.data(); }
    int32_t GetSlotsAffectedCount() const { return slotsAffectedCount_; }

    // Flags the front end polls through the engine; the values-changed and
    // init-ran flags clear when taken.
    // The script's thread raises them, the front end's takes them: a raise
    // between a read and its clear is never lost.
    void MarkLayoutChanged()
    {
        layoutChanged_.store(1, std::memory_order_release);
        MarkControlsEdited();
    }
    void MarkValuesChanged()
    {
        valuesChanged_.store(1, std::memory_order_release);
        MarkControlsEdited();
    }
    // Counts the changes of the controls (the marks above, the panel's and
    // the host's writes, restored values): a copy of them taken at one count
    // is current while the count stands.
    void MarkControlsEdited() { controlsGeneration_.fetch_add(1, std::memory_order_acq_rel); }
    uint64_t GetControlsGeneration() const { return controlsGeneration_.load(std::memory_order_acquire); }
    const UIControlLists* GetControlLists() const { return controls_.get(); }
    bool IsLayoutChanged() const { return layoutChanged_.load(std::memory_order_acquire) != 0; }
    bool TakeLayoutChanged() { return layoutChanged_.exchange(0, std::memory_order_acq_rel) != 0; }
    void ClearLayoutChanged() { layoutChanged_.store(0, std::memory_order_release); }
    bool TakeValuesChanged();
    bool TakeInitRan();
    // Ids of the zones this script created in its instrument.
    std::vector<int32_t>& GetUserZoneIds() { return userZoneIds_; }

    // --- Section: event built-ins.
    // Carries out an event, note or MIDI built-in; false stops the callback
    // (no free note record). `result` takes the built-in's value.
    bool ExecuteEventBuiltin(MPrsStatement* statement, int32_t& result);
    // The detect built-ins: -1 when run at once (init), else the asynchronous id.
    int32_t RequestSampleAnalysis(const MPrsStatement& call);
    // The two event built-ins that are expressions.
    int32_t EvalChangeTimeWithPitch(int32_t event, int32_t time);
    int32_t EvalEventStatus(int32_t id);

    // --- Section: keyboard, key-storage and instrument built-ins (bodies in
    // ScriptEngineBuiltins.cpp).
    static bool IsEngineBuiltin(int32_t kind);
    // Whether the executor runs statements of this kind (ScriptExecutor.cpp):
    // every kind the grammar builds must answer true.
    bool IsExecutedStatement(int32_t kind) const;
    // `result` takes the built-in's value.
    void ExecuteEngineBuiltin(MPrsStatement* statement, int32_t& result);
    // The mf_ built-ins, load_midi_file and save_midi_file, with the
    // statement's evaluated arguments.
    void ExecuteMidiFileBuiltin(int32_t kind, const int32_t* arguments, const char* text, int32_t& result);
    // set_sample and set_zone_par: user zones only; at once in init, else queued.
    // Posts the command for this script (its program, slot and compile) with
    // a new asynchronous id; the id, -1 when none was free.
    int32_t PostAsyncCommand(ScriptHost::AsyncCommand& command, bool newId = true);
    void ExecuteUserZoneBuiltin(int32_t kind, const int32_t* arguments, const char* text, int32_t& result);
    void ExecuteArrayFileBuiltin(const MPrsStatement& statement, const int32_t* arguments, const char* text,
                                 int32_t& result);
    // The expression forms: get_keyrange_min_note, get_keyrange_max_note,
    // get_voice_limit, pgs_get_key_val; pgs_key_exists and pgs_str_key_exists;
    // get_key_name, get_keyrange_name and pgs_get_str_key_val.
    int32_t EvalEngineInt(const MPrsExpression& x);
    // find_group, find_mod, find_target, the slice forms and
    // get_sample_length; find_zone, group_name and output_channel_name
    // (ScriptZoneQueries.cpp).
    static bool IsZoneQuery(int32_t kind);
    int32_t EvalZoneQuery(const MPrsExpression& x);
    int32_t FindZoneQuery(const char* name);
    void GroupNameQuery(const MPrsStringExpr& x, char* out, size_t size);
    void OutputChannelNameQuery(const MPrsStringExpr& x, char* out, size_t size);
    bool EvalEngineCondition(const MPrsExpression& x);
    void EvalEngineString(const MPrsStringExpr& x, char* out, size_t size);
    // get_engine_par, get_engine_par_disp and set_engine_par with their
    // evaluated arguments (bodies in ScriptEngineParameters.cpp).
    int32_t GetEngineParameter(const int32_t* arguments);
    void GetEngineParameterText(const int32_t* arguments, char* out, size_t size);
    int32_t SetEngineParameter(const int32_t* arguments);
    // The common start: the tag's engine id, the refused ones reported, and
    // the instrument's buses remapped; false when nothing is to be done.
    bool StartEngineParameter(int32_t tag, const char* name, bool readsMidiChannel,
                              ScriptHost::EngineParAddress& at);
    bool EngineParameterGroupExists(int32_t group, const char* name);
    // The multi's forms: an instrument slot's volume, pan and aux levels
    // (the master and the output channels answer 0 and change nothing).
    bool StartSlotEngineParameter(int32_t tag, int32_t index, const char* name, ScriptHost::EngineParAddress& at);
    // The multi forms on a rack output's effects: the owner 8192 + channel,
    // or false with the form's message for a channel outside 0..127 or off.
    bool StartOutputEngineParameter(int32_t index, const char* name, const char* inactiveMessage, int32_t& owner);
    int32_t GetEngineParameterMulti(const int32_t* arguments);
    void GetEngineParameterTextMulti(const int32_t* arguments, char* out, size_t size);
    void SetEngineParameterMulti(const int32_t* arguments);
    // load_ir_sample (slot, bus): at once in init, else queued; the id or -1.
    int32_t LoadImpulseResponse(const int32_t* arguments, const char* path);
    // load_ir_sample_m (slot, output, by-number flag): the output's effect,
    // queued; the id or -1.
    int32_t LoadOutputImpulseResponse(const int32_t* arguments, const char* path);
    // pgs_create_key and pgs_create_str_key: the keys are made while the
    // script compiles (size < 0: a string key).
    void CreatePgsKey(const char* name, int32_t size);
    // The other pgs_ built-ins refuse a key name longer than the store keeps,
    // with their compile error. A multi script passes: its own error follows.
    bool PgsKeyNameFits(int token, const char* name);

private:
    ScriptHost* host_;
    // get_folder's texts, taken when the owner is set: the audio thread
    // only copies them.
    std::array<std::string, 4> folderTexts_;
    MIDIScanner* lexer_;
    int32_t ownerSlot_ = -1;
    int32_t ownerScriptSlot_ = -1;
    int32_t uiControlCount_ = 0;
    std::unique_ptr<UIControlLists> controls_;
    int32_t uiHeightRows_ = -1;
    int32_t uiHeightPixels_ = 0;
    int32_t skinOffset_ = 0;
    std::vector<std::string> customFonts_;
    std::array<int32_t, 5> listenerValues_{};
    // The declaration statement's arguments applied by kind (kind 4).
    void RunControlDeclaration(const MPrsStatement& statement);
    // Assignments to a control variable (`:=`, inc and dec).
    // `first` is the value, or a table's column with `second` its value.
    void AssignControl(int32_t typeCode, int32_t index, int32_t first, int32_t second, int32_t delta);
    // `element` is the column of a table.
    int32_t ReadControlValue(int32_t typeCode, int32_t index, int32_t element);
    // add_menu_item, set_text, add_text_line, move_control, hide_part and friends.
    bool IsControlBuiltin(int32_t kind) const;
    // $CONTROL_PAR_AUTOMATION_ID on a knob, slider, switch or an XY pad's entry.
    void SetAutomationId(UIControl& control, int32_t kind, int32_t id, int32_t entry);
    // set_text (and add_text_line when `addLine`) on a control of a front-end kind.
    void SetControlTextByStatement(UIControl& control, int32_t kind, const char* text, bool addLine);
    // The engine keeps control help texts, by the control's kind and index.
    void SetControlHelpText(const UIControl& control, int32_t kind, const char* text);
    void ExecuteControlBuiltin(MPrsStatement* statement, int32_t& result);

    bool hasInit_ = false;
    bool hasPersistenceChanged_ = false;
    bool checkOnly_ = false;
    bool applySideEffects_ = true;
    bool compileFailed_ = false;
    int32_t currentCallbackType_ = 0;

    std::array<MPrsCallbackList, kCallbackTypeCount> callbacks_;

    std::string errorText_;
    int32_t errorLine_ = 0;

    // The name checks every declaration builder makes before creating anything.
    bool CheckDeclaration(const char* name);

    // --- Run state, valid while a callback runs.
    struct CallFrame {
        MPrsStatement* continuation = nullptr;
        int32_t instanceId = 0;
    };
    int32_t runKind_ = 0;
    BEngineEvent* runEvent_ = nullptr;
    int32_t instanceId_ = 0;
    uint8_t mayWait_ = 0;
    int32_t runFlags_ = 0;
    int32_t callDepth_ = 0;
    std::array<CallFrame, kCallStackSize> callStack_{};
    int32_t callStackTop_ = 0;
    int32_t currentLine_ = 0;
    // What the run leaves for after its end, by flags.
    static constexpr uint8_t kZonesChangedFlag = 1;
    static constexpr uint8_t kGroupsPurgedFlag = 2;
    uint8_t deferredTask_ = 0;
    // The id every purge_group of the run answers; its one command has it.
    int32_t purgeAsyncId_ = -1;
    uint64_t compileSerial_ = 0;
    ScriptWorkBudget ownBudget_{kWorkBudget};
    ScriptWorkBudget* budget_ = &ownBudget_;
    bool workCounted_ = true;
    // Picks the budget the run of `runKind_` draws on.
    void BeginWork();
    // Counts a statement's work; false when the budget is spent, after the
    // report of the budget's first stop.
    bool ChargeWork(const MPrsStatement& statement);
    // Ends the running instance for good: its call frames go.
    void DropCallFrames();

    // --- Private section: parse tree builders.
    // A new node at the lexer's line, on the pending list.
    template <typename Node>
    Node* NewNode()
    {
        auto* node = new Node(0);
        Track(node);
        return node;
    }
    void Track(MPrsObject* node);
    bool IsIntegerTyped(const MPrsExpression* node) const;
    bool IsConditionTyped(const MPrsExpression* node) const;
    MPrsRealExpr* FoldReal(MPrsRealExpr* node);

    MPrsPendingList pending_;
    // The end of the initializer list last appended to, so that long lists grow in constant time.
    MPrsExpression* initializerHead_ = nullptr;
    MPrsExpression* initializerTail_ = nullptr;
    MPrsRealExpr* realInitializerHead_ = nullptr;
    MPrsRealExpr* realInitializerTail_ = nullptr;
    void ForgetListEnds();
    // After a clean compile: deletes the pending nodes that no callback owns.
    void DeleteUnownedNodes();
    // After a clean parse: sets every statement's work and refuses (with the
    // error) expressions nested deeper than kMaxExpressionDepth.
    bool MeasureTree();
    void ReportDepthError(int32_t line);
    std::vector<std::string>* conditions_ = nullptr;
    bool makePerfview_ = false;
    bool hideInstIcon_ = false;
    bool showLibraryTab_ = false;
    bool fileSelectorsReselect_ = false;

    // --- Private section: context checks.
    // Reports a check's message with the name put in place of its placeholder.
    void ReportNamedError(const char* format, const char* name);

    // --- Private section: executor.
    // The statement after p, returning from finished user functions; false
    // when a return found no frame of this instance (the callback ends).
    bool Advance(MPrsStatement* p, MPrsStatement*& next, bool hasResult);
    // Returns from finished functions while `next` is none or an exit.
    bool Unwind(MPrsStatement*& next, bool hasResult);
    // Where a wait resumes: after the statement, or after the calls it ends.
    MPrsStatement* FindWaitContinuation(MPrsStatement* p);
    // Makes the wait record; false when the pool had none.
    bool Suspend(MPrsStatement* continuation, int64_t stamp, double beats, int32_t asyncId);
    void AssignInt(const MPrsStatement* p, int32_t delta);
    void AssignReal(const MPrsStatement* p);
    void AssignString(VariableBase* target, int32_t index, const char* text);
    [[gnu::noinline]] void ExecuteStringAssign(const MPrsStatement* p);
    [[gnu::noinline]] void ExecuteMessage(const MPrsStatement* p);
    ScriptHost& Host() const;

    // --- Private section: expressions and built-in variables.
    static int64_t VztClockNow();
    int32_t ReadBuiltinVariable(int32_t number, int32_t index);
    // Element count of a built-in array (its number), or -1 for no array.
    int32_t BuiltinArraySize(int32_t number);
    // The size of a built-in array whose size never changes; -1 for the lists
    // whose length is only known when the script runs.
    static int32_t FixedBuiltinArraySize(int32_t number);
    // An element of a built-in array without any warning; index inside its size.
    int32_t BuiltinArrayElement(int32_t number, int32_t index);
    int32_t NumElements(int32_t id);
    int32_t SearchArray(int32_t id, int32_t value);
    void WarnArrayRead(const VariableBase& array, int32_t size, int32_t index);
    [[gnu::noinline]] void WarnIfNotFinite(double value);
    [[gnu::noinline]] void WarnRealToIntClipped(double value, int32_t result);
    bool IsMouseAreaEvent() const;
    // The drop list of the mouse area whose callback runs, by the built-in
    // array's number (56 audio, 57 MIDI, 58 arrays); null outside its callback.
    const std::vector<std::string>* RunningDropList(int32_t number);
    int32_t EventFrame() const;
    int64_t vztTimerStart_ = VztClockNow();
    int32_t evalDepth_ = 0;
    bool EnterEval(int32_t levels = 1);
    int32_t EvalIntNode(const MPrsExpression& x);
    [[gnu::noinline]] int32_t EvalIntBuiltin(const MPrsExpression& x);
    bool EvalConditionNode(const MPrsExpression& x);
    double EvalRealNode(const MPrsRealExpr& x);
    void EvalStringNode(const MPrsStringExpr& x, char* out, size_t size);
    [[gnu::noinline]] void EvalStringBuiltin(const MPrsStringExpr& x, char* out, size_t size);
    // Sets the run state, which only the run entries set otherwise.
    friend struct ScriptExpressionTestAccess;

    // --- Private section: messages and warnings.
    // A run-time record names the running callback's line, or `line` when
    // given (>= 0); a watch report names its variable and element.
    void SendLogRecord(int32_t kind, const char* text, bool compileTime, int32_t line = -1, int32_t variable = -1,
                       int32_t element = -1);
    uint8_t logSwitches_[3] = {1, 1, 1};
    std::string firstWarningText_;
    int32_t firstWarningLine_ = 0;

    // --- Private section: watched variables (ScriptWatching.cpp).
    // The id of a user variable that may be watched, or -1 after the report.
    int32_t CheckWatchTarget(const char* builtin, const char* name);
    // watch_array_idx's variable, listed whole until its init adds the element.
    int32_t CheckWatchedArray(const char* name);
    // An array's, table's or XY pad's element count; 0 for the rest.
    int32_t WatchedElementCount(int32_t id);
    // The assignment, followed by its report when the variable is listed.
    MPrsStatement* AddWatchStatement(int32_t id, MPrsStatement* assignment, bool hasElement);
    // A ui_control callback of a control watched whole reports it first.
    MPrsStatement* PrependControlWatch(const MPrsCallback& callback, MPrsStatement* body);
    void RunWatchNotification(const MPrsStatement& statement);
    void RunWatchArrayIndex(const MPrsStatement& statement);
    bool IsWatchReported() const;
    void SendWatchReport(int32_t id, int32_t element, int32_t line);
    void FormatWatchText(int32_t id, int32_t element, char* out, size_t size);
    BScriptWatchList watchList_;
    // The element the last assignment wrote, for the report that follows it.
    int32_t lastAssignedElement_ = -1;

    // --- Private section: run entries and persistence.
    struct RunTarget {
        bool found = false;
        MPrsStatement* body = nullptr;
    };
    // The one place that knows the callback registry's layout.
    RunTarget FindCallbackToRun(int32_t kind, const BEngineEvent& event) const;
    void ComputeGroupsAffected();
    void PostDeferredTask();
    // Restoring a text into an already resolved variable.
    void RestoreValue(VariableBase& variable, std::string_view value);

    std::vector<std::string> storedValues_;
    bool readsGroupsAffected_ = false;
    int32_t* groupsAffected_ = nullptr;
    int32_t groupsAffectedCapacity_ = 0;
    int32_t groupsAffectedCount_ = 0;
    std::array<int32_t, kMaxSlotsAffected> slotsAffected_{};
    int32_t slotsAffectedCount_ = 0;
    std::atomic<uint8_t> layoutChanged_{0};
    std::atomic<uint8_t> valuesChanged_{0};
    std::atomic<uint64_t> controlsGeneration_{0};
    uint8_t initRan_ = 0;
    std::vector<int32_t> userZoneIds_;

    // --- Private section: event built-ins.
    // Time-stamp units of a duration in microseconds at the engine rate.
    int64_t EventMicrosecondsToStamp(int64_t microseconds) const;
    bool PlayNote(const int32_t* args, int32_t& result);
    void SetMidi(const int32_t* args);
    void RedirectOutput(const int32_t* args);

    BPoolMem* scriptPool_ = nullptr;
    std::vector<std::unique_ptr<VariableBase>> variables_;
    std::map<std::string, int32_t, std::less<>> variableIndex_;
};

// The parser's error report: reports the text, then drops what the compile built.
void ScriptError(BScriptParser& script, const char* message);
