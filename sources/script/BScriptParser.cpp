#include "script/BScriptParser.h"

#include "ScriptGrammar.h"
#include "script/BScriptVariables.h"
#include "script/MIDIScanner.h"
#include "script/ScriptUIControls.h"

#include <fmt/format.h>

#include <atomic>
#include <cstring>
#include <iterator>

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

BScriptParser::~BScriptParser()
{
    FreeCallbacks();
    DiscardCompileObjects();
}

void BScriptParser::SetOwner(int32_t instrumentSlot, int32_t scriptSlot)
{
    ownerSlot_ = instrumentSlot;
    ownerScriptSlot_ = scriptSlot;
    for (size_t kind = 0; kind < folderTexts_.size(); ++kind)
        folderTexts_[kind] = host_ != nullptr ? host_->GetScriptFolderText(instrumentSlot, int32_t(kind)) : std::string();
}

const MPrsCallback& BScriptParser::GetCallback(int32_t type, size_t index) const
{
    auto position = callbacks_[static_cast<size_t>(type)].begin();
    std::advance(position, static_cast<std::ptrdiff_t>(index));
    return *position;
}

void BScriptParser::FreeCallbacks()
{
    // A callback leaves its list when deleted.
    for (MPrsCallbackList& list : callbacks_) {
        while (!list.empty())
            delete &list.front();
    }
}

void BScriptParser::DiscardCompileObjects()
{
    ForgetListEnds();
    // Links between pending nodes may be half made: each is deleted on its own.
    while (!pending_.empty()) {
        MPrsObject* node = &pending_.front();
        node->DetachChildren();
        delete node;
    }
}

int BScriptParser::Compile(const char* text, bool checkOnly, bool applySideEffects)
{
    checkOnly_ = checkOnly;
    applySideEffects_ = applySideEffects;
    hasInit_ = false;
    hasPersistenceChanged_ = false;
    makePerfview_ = false;
    showLibraryTab_ = false;
    currentCallbackType_ = 0;
    compileFailed_ = false;
    // Also an emptied script: requests of the one before find it changed.
    if (!checkOnly_) {
        static std::atomic<uint64_t> compiles{0};
        compileSerial_ = compiles.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    if (text == nullptr || *text == 0 || lexer_ == nullptr)
        return -1;
    // The error text tells about this compile only.
    errorText_.clear();
    errorLine_ = 0;
    // A compile that replaces the running script starts from clean switches, marks
    // and timer; a check must leave those of the running script as they are.
    if (!checkOnly_) {
        ResetMessages();
        watchList_.Clear();
        ClearContextMarks();
        ResetVztTimer();
    }

    lexer_->SetText(text);
    ParseScript(*this);
    // An aborted parse leaves the rest of the text unread; the next compile starts clean.
    ScriptTokenValue value;
    while (lexer_->NextToken(value) != 0) {
    }
    if (!lexer_->GetFailure().empty())
        ScriptError(*this, lexer_->GetFailure().c_str());
    lexer_->ReleaseTexts();
    currentCallbackType_ = 0;

    // A script with any error runs nothing, not a part of itself.
    if (compileFailed_) {
        if (!checkOnly_)
            FreeCallbacks();
        DiscardCompileObjects();
        return 1;
    }
    if (!checkOnly_ && !MeasureTree()) {
        FreeCallbacks();
        DiscardCompileObjects();
        return 1;
    }
    DeleteUnownedNodes();
    return 0;
}

void BScriptParser::ReportCompileError(const char* message)
{
    ReportCompileError(lexer_ != nullptr ? lexer_->GetLine() : 0, message);
}

void BScriptParser::ReportCompileError(int32_t line, const char* message)
{
    errorLine_ = line;
    errorText_ = fmt::format("ERROR (line {}): {}", errorLine_, message);
    compileFailed_ = true;
}

MPrsCallback* BScriptParser::BuildCallbackHeader(int32_t type, const char* controlName)
{
    if (checkOnly_)
        return nullptr;
    const CallbackPlace place = kCallbackPlaces[type];
    if (!(IsMultiScript() ? place.multi : place.instrument)) {
        ReportCompileError("callback type not allowed in this context");
        return nullptr;
    }
    int32_t controlId = -1;
    if (type != kUIControlCallback && !callbacks_[static_cast<size_t>(type)].empty()) {
        ReportCompileError("callback already defined");
        return nullptr;
    }
    if (type == kUIControlCallback) {
        currentCallbackType_ = type;
        const std::string name = controlName != nullptr ? controlName : "";
        controlId = FindVariable(name);
        VariableBase* variable = GetUserVariable(controlId);
        if (variable == nullptr) {
            ReportCompileError(fmt::format("variable \"{}\" was not declared", name).c_str());
            return nullptr;
        }
        if (variable->kind < 10 || variable->kind > 23) {
            ReportCompileError(fmt::format("variable \"{}\" is no UI control", name).c_str());
            return nullptr;
        }
    }
    currentCallbackType_ = type;
    if (type == kInitCallback)
        hasInit_ = true;
    if (type == kPersistenceChangedCallback)
        hasPersistenceChanged_ = true;
    auto* callback = NewNode<MPrsCallback>();
    callback->kind = type;
    callback->controlId = controlId;
    return callback;
}

MPrsCallback* BScriptParser::BuildFunctionHeader(const char* name)
{
    if (checkOnly_)
        return nullptr;
    for (const MPrsCallbackList& list : callbacks_) {
        for (const MPrsCallback& callback : list) {
            if (callback.name != nullptr && std::strcmp(callback.name, name) == 0) {
                ReportCompileError(fmt::format("function <{}> was already declared!", name).c_str());
                return nullptr;
            }
        }
    }
    auto* function = NewNode<MPrsCallback>();
    const size_t length = std::strlen(name);
    function->name = new char[length + 1];
    std::memcpy(function->name, name, length + 1);
    return function;
}

void BScriptParser::FinishCallback(MPrsCallback* callback, MPrsStatement* body)
{
    currentCallbackType_ = 0;
    if (callback == nullptr)
        return;
    body = PrependControlWatch(*callback, body);
    LinkContinuations(body, nullptr);
    callback->body = body;
}

void BScriptParser::FinishFunction(MPrsCallback* function, MPrsStatement* body)
{
    if (function == nullptr)
        return;
    LinkContinuations(body, nullptr);
    function->body = body;
}

void BScriptParser::RegisterCallback(MPrsCallback* callback)
{
    currentCallbackType_ = 0;
    if (callback != nullptr)
        callbacks_[static_cast<size_t>(callback->kind)].push_back(*callback);
}

void BScriptParser::DeleteUnownedNodes()
{
    // A refused built-in can leave its operands owned by no node even when its
    // check reported nothing; what no callback reaches is deleted here.
    // Marks on the nodes, not a set of addresses: a set took a heap entry per
    // node and outweighed the parse of a long script.
    std::vector<MPrsObject*> owned;
    std::vector<MPrsObject*> open;
    for (MPrsCallbackList& list : callbacks_) {
        for (MPrsCallback& callback : list)
            open.push_back(&callback);
    }
    const auto add = [&open](MPrsObject* node) {
        if (node != nullptr)
            open.push_back(node);
    };
    while (!open.empty()) {
        MPrsObject* node = open.back();
        open.pop_back();
        if (node->reached)
            continue;
        node->reached = true;
        owned.push_back(node);
        if (auto* callback = dynamic_cast<MPrsCallback*>(node)) {
            add(callback->body);
        } else if (auto* statement = dynamic_cast<MPrsStatement*>(node)) {
            for (MPrsExpression* operand : statement->e)
                add(operand);
            add(statement->child);
            add(statement->elseList);
            add(statement->s1);
            add(statement->s2);
            add(statement->r1);
            add(statement->next);
            add(statement->x);
        } else if (auto* expression = dynamic_cast<MPrsExpression*>(node)) {
            add(expression->e1);
            add(expression->e2);
            add(expression->e3);
            add(expression->r1);
            add(expression->r2);
            add(expression->s1);
            add(expression->call);
            add(expression->next);
        } else if (auto* real = dynamic_cast<MPrsRealExpr*>(node)) {
            add(real->r1);
            add(real->r2);
            add(real->e1);
            add(real->next);
        } else if (auto* text = dynamic_cast<MPrsStringExpr*>(node)) {
            for (MPrsExpression* operand : text->e)
                add(operand);
            add(text->r1);
            add(text->left);
            add(text->right);
        }
    }
    // One walk over the pending list that also empties it.
    std::vector<MPrsObject*> unowned;
    while (!pending_.empty()) {
        MPrsObject& node = pending_.front();
        pending_.pop_front();
        if (!node.reached)
            unowned.push_back(&node);
    }
    for (MPrsObject* node : owned)
        node->reached = false;
    for (MPrsObject* node : unowned) {
        node->DetachChildren();
        delete node;
    }
    ForgetListEnds();
}
