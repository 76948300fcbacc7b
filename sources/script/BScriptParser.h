#pragma once
// The script engine of one script slot: compiles a script text into its
// callbacks and keeps the results of the last compile for its callers.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class BEngine;
class MIDIScanner;

// One parsed callback or user function. Type 0 is a user function, which has a name.
struct BScriptCallback {
    int32_t type = 0;
    int32_t line = 0;
    std::string name;
};

class BScriptParser {
public:
    static constexpr int32_t kCallbackTypeCount = 15;
    static constexpr int32_t kInitCallback = 5;
    static constexpr int32_t kUIControlCallback = 6;
    static constexpr int32_t kPersistenceChangedCallback = 14;

    // The lexer is the engine's own, shared by all its script engines.
    BScriptParser(BEngine* engine, MIDIScanner* lexer) : engine_(engine), lexer_(lexer) {}
    BScriptParser(const BScriptParser&) = delete;
    BScriptParser& operator=(const BScriptParser&) = delete;
    virtual ~BScriptParser();

    // Instrument slot -1 marks a script of the rack itself.
    void SetOwner(int32_t instrumentSlot, int32_t scriptSlot);
    int32_t GetOwnerSlot() const { return ownerSlot_; }
    int32_t GetOwnerScriptSlot() const { return ownerScriptSlot_; }
    bool IsMultiScript() const { return ownerSlot_ < 0; }

    // Drops everything a compile declared, before a compile that replaces it.
    void ResetUIControls();
    int32_t GetUIControlCount() const { return uiControlCount_; }

    // 0 when the text compiled cleanly, 1 after a compile error (no callbacks are
    // left then), -1 for a null or empty text.
    int Compile(const char* text, bool checkOnly, bool applySideEffects);

    const std::string& GetErrorText() const { return errorText_; }
    int32_t GetErrorLine() const { return errorLine_; }
    bool HasInitCallback() const { return hasInit_; }
    bool HasPersistenceChangedCallback() const { return hasPersistenceChanged_; }
    int32_t GetCurrentCallbackType() const { return currentCallbackType_; }

    size_t GetCallbackCount(int32_t type) const { return callbacks_[static_cast<size_t>(type)].size(); }
    const BScriptCallback& GetCallback(int32_t type, size_t index) const
    {
        return *callbacks_[static_cast<size_t>(type)][index];
    }
    void FreeCallbacks();

    // "ERROR (line %d): %s" at the lexer's line; a later report replaces an earlier one.
    void ReportCompileError(const char* message);

    // Parser hooks: a header builds its callback or function, the complete item registers
    // it. A check-only compile builds and registers nothing.
    void BuildCallbackHeader(int32_t type);
    void BuildFunctionHeader(const char* name);
    void RegisterCallback();
    // What the current compile built and has not registered yet.
    void DiscardCompileObjects() { building_.reset(); }

    BEngine* GetEngine() const { return engine_; }
    MIDIScanner* GetLexer() const { return lexer_; }
    bool IsCheckOnly() const { return checkOnly_; }

private:
    using CallbackList = std::vector<std::unique_ptr<BScriptCallback>>;

    BEngine* engine_;
    MIDIScanner* lexer_;
    int32_t ownerSlot_ = -1;
    int32_t ownerScriptSlot_ = -1;
    int32_t uiControlCount_ = 0;

    bool hasInit_ = false;
    bool hasPersistenceChanged_ = false;
    bool checkOnly_ = false;
    bool applySideEffects_ = true;
    bool compileFailed_ = false;
    int32_t currentCallbackType_ = 0;

    std::array<CallbackList, kCallbackTypeCount> callbacks_;
    std::unique_ptr<BScriptCallback> building_;

    std::string errorText_;
    int32_t errorLine_ = 0;
};

// The parser's error report: reports the text, then drops what the compile built.
void ScriptError(BScriptParser& script, const char* message);
