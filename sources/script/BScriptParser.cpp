#include "script/BScriptParser.h"

#include "ScriptGrammar.h"
#include "script/BScriptVariables.h"
#include "script/MIDIScanner.h"

#include <fmt/format.h>

namespace {

// Which script kinds may hold a callback type: instrument scripts, multi scripts.
struct CallbackPlace {
    bool instrument;
    bool multi;
};

constexpr CallbackPlace kCallbackPlaces[BScriptParser::kCallbackTypeCount] = {
    {true, true},   // user function
    {true, false},  // note
    {true, false},  // release
    {true, false},  // controller
    {true, false},  // poly_at
    {true, true},   // init
    {true, true},   // ui_control
    {true, true},   // ui_update
    {true, false},  // pgs_changed
    {false, true},  // midi_in
    {true, false},  // rpn
    {true, false},  // nrpn
    {true, false},  // listener
    {true, true},   // async_complete
    {true, true},   // persistence_changed
};

} // namespace

BScriptParser::BScriptParser(ScriptHost* host, MIDIScanner* lexer) : host_(host), lexer_(lexer) {}

BScriptParser::~BScriptParser() = default;

void BScriptParser::SetOwner(int32_t instrumentSlot, int32_t scriptSlot)
{
    ownerSlot_ = instrumentSlot;
    ownerScriptSlot_ = scriptSlot;
}

void BScriptParser::ResetUIControls()
{
    uiControlCount_ = 0;
    FreeCallbacks();
    ClearVariables();
    errorText_.clear();
    errorLine_ = 0;
}

void BScriptParser::FreeCallbacks()
{
    for (CallbackList& list : callbacks_)
        list.clear();
}

int BScriptParser::Compile(const char* text, bool checkOnly, bool applySideEffects)
{
    checkOnly_ = checkOnly;
    applySideEffects_ = applySideEffects;
    hasInit_ = false;
    hasPersistenceChanged_ = false;
    currentCallbackType_ = 0;
    compileFailed_ = false;
    if (text == nullptr || *text == 0 || lexer_ == nullptr)
        return -1;
    // The error text tells about this compile only.
    errorText_.clear();
    errorLine_ = 0;

    lexer_->SetText(text);
    ParseScript(*this);
    // An aborted parse leaves the rest of the text unread; the next compile starts clean.
    ScriptTokenValue value;
    while (lexer_->NextToken(value) != 0) {
    }
    if (!lexer_->GetFailure().empty())
        ScriptError(*this, lexer_->GetFailure().c_str());
    DiscardCompileObjects();
    lexer_->ReleaseTexts();
    currentCallbackType_ = 0;

    // A script with any error runs nothing, not a part of itself.
    if (compileFailed_) {
        if (!checkOnly_)
            FreeCallbacks();
        return 1;
    }
    return 0;
}

void BScriptParser::ReportCompileError(const char* message)
{
    errorLine_ = lexer_ != nullptr ? lexer_->GetLine() : 0;
    errorText_ = fmt::format("ERROR (line {}): {}", errorLine_, message);
    compileFailed_ = true;
}

void BScriptParser::BuildCallbackHeader(int32_t type)
{
    if (checkOnly_)
        return;
    const CallbackPlace place = kCallbackPlaces[type];
    if (!(IsMultiScript() ? place.multi : place.instrument)) {
        ReportCompileError("callback type not allowed in this context");
        return;
    }
    if (type != kUIControlCallback && !callbacks_[static_cast<size_t>(type)].empty()) {
        ReportCompileError("callback already defined");
        return;
    }
    currentCallbackType_ = type;
    if (type == kInitCallback)
        hasInit_ = true;
    if (type == kPersistenceChangedCallback)
        hasPersistenceChanged_ = true;
    building_ = std::make_unique<BScriptCallback>();
    building_->type = type;
    building_->line = lexer_->GetLine();
}

void BScriptParser::BuildFunctionHeader(const char* name)
{
    if (checkOnly_)
        return;
    for (const std::unique_ptr<BScriptCallback>& function : callbacks_[0]) {
        if (function->name == name) {
            ReportCompileError(fmt::format("function <{}> was already declared!", name).c_str());
            return;
        }
    }
    building_ = std::make_unique<BScriptCallback>();
    building_->name = name;
    building_->line = lexer_->GetLine();
}

void BScriptParser::RegisterCallback()
{
    currentCallbackType_ = 0;
    if (building_ != nullptr)
        callbacks_[static_cast<size_t>(building_->type)].push_back(std::move(building_));
}
