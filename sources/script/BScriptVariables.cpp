/*
 * Keeps the script variables of BScriptParser: declares them, finds them by name or id and holds
 * their values. BuildDeclaration and BuildRealDeclaration check the operands and the name, then
 * DeclareVariable creates the object, takes its storage from scriptPool_ and enters it in
 * variables_ and variableIndex_. These two containers must stay in step, because an id is
 * kFirstUserVariableId plus the position in variables_; lower ids belong to built-in variables.
 * Script strings get room for the longest text when declared, and the text functions then write
 * into that buffer.
 */
#include "script/BScriptVariables.h"

#include "memory/BPoolMem.h"
#include "script/MIDIScanner.h"
#include "script/ScriptTree.h"
#include "script/ScriptSymbolIDScanner.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The scanner is built on the first call and shared by FindVariable and CheckDeclaration, so both
// judge a name by the same symbol table.
const ScriptSymbolIDScanner& VariableSymbolScanner()
{
    static const ScriptSymbolIDScanner scanner;
    return scanner;
}

// Makes variable names case-insensitive: "Volume" and "VOLUME" both give the key "volume".
// Insertion and lookup must both go through it, or a declared name would not be found again.
std::string LowerCaseVariableKey(std::string_view name)
{
    std::string key(name);
    // std::tolower is undefined for negative values other than EOF, so a char above 127 has to
    // pass through unsigned char first.
    for (char& c : key)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

// A text of the longest length a script makes, to size a buffer once.
struct LongestText {
    char text[MPrsStringExpr::kMaxText + 1];
    constexpr LongestText() : text()
    {
        // Filled with spaces because Assign gets only a pointer: a zero byte before the end would
        // make the text, and so the reserved buffer, shorter.
        for (int32_t i = 0; i < MPrsStringExpr::kMaxText; ++i)
            text[i] = ' ';
        text[MPrsStringExpr::kMaxText] = 0;
    }
};
constexpr LongestText kLongestText;

// Bytes the string's buffer holds; a heap buffer outside the size classes is
// known to hold its text only.
size_t TextCapacity(const BPoolString& text)
{
    const char* data = text.GetData();
    if (data == nullptr)
        return 0;
    if (text.GetSizeClass() < BPoolString::kNoClass)
        return BPoolString::ClassBytes(text.GetSizeClass());
    if (text.GetPool() != nullptr)
        return BPoolMem::BlockSize(data);
    return static_cast<size_t>(text.GetLength()) + 1;
}

bool IsArrayKind(int32_t kind)
{
    return kind == BScriptParser::kKindIntArray || kind == BScriptParser::kKindRealArray ||
           kind == BScriptParser::kKindStringArray;
}

} // namespace

// Elements are destroyed before their block is released, as BPoolString elements have destructors
// of their own. The block goes back to where Allocate got it, so a pool must outlive the arrays
// that use it.
template <typename T>
BScriptPoolArray<T>::~BScriptPoolArray()
{
    if (data_ == nullptr)
        return;
    std::destroy(data_, data_ + count_);
    if (pool_ != nullptr)
        pool_->Free(data_);
    else
        std::free(data_);
}

template <typename T>
bool BScriptPoolArray<T>::Allocate(BPoolMem* pool, int32_t count)
{
    const size_t bytes = sizeof(T) * static_cast<size_t>(count);
    void* block = pool != nullptr ? pool->Allocate(bytes) : std::malloc(bytes);
    if (block == nullptr)
        return false;
    pool_ = pool;
    data_ = static_cast<T*>(block);
    count_ = count;
    // Value construction sets numbers to zero, so cells without an initializer read as 0, and
    // default-constructs strings, which don't know the pool yet.
    std::uninitialized_value_construct(data_, data_ + count_);
    return true;
}

// The template's members are defined in this source file, so each element type used elsewhere
// needs an instantiation here to link.
template class BScriptPoolArray<int32_t>;
template class BScriptPoolArray<double>;
template class BScriptPoolArray<BPoolString>;

void BScriptParser::VariableArray::Clear()
{
    std::fill(elements.begin(), elements.end(), 0);
}

void BScriptParser::VariableRealArray::Clear()
{
    std::fill(elements.begin(), elements.end(), 0.0);
}

void BScriptParser::VariableStringArray::Clear()
{
    for (BPoolString& text : elements)
        EmptyScriptText(text);
}

// Sizes the buffer by assigning the longest text once and then emptying it. Any previous text is
// lost. False means that no buffer could be had.
bool ReserveScriptText(BPoolString& text)
{
    text.Clear();
    text.Assign(kLongestText.text);
    EmptyScriptText(text);
    return text.GetData() != nullptr;
}

// A string without a pool may grow, while a pooled one keeps its buffer and has the text cut to
// fit: with a capacity of 16, a text of 20 characters keeps its first 15 plus the terminator.
void StoreScriptText(BPoolString& target, const char* text, size_t length)
{
    const size_t capacity = TextCapacity(target);
    if (length + 1 > capacity && target.GetPool() == nullptr) {
        // This assignment reads up to the terminator and ignores length, so text must be
        // zero-terminated here and agree with length.
        target = text;
        return;
    }
    // Only a pooled string without a buffer gets here; the new text is dropped. The return also
    // keeps capacity - 1 below from wrapping around.
    if (capacity == 0)
        return;
    const size_t kept = std::min(length, capacity - 1);
    char* data = target.GetData();
    std::memcpy(data, text, kept);
    data[kept] = 0;
}

// Unlike StoreScriptText alone, this first brings a short buffer up to full size. The text must
// not point into target, because reserving clears the old content before the copy.
void ReplaceScriptText(BPoolString& target, const char* text, size_t length)
{
    if (TextCapacity(target) < static_cast<size_t>(MPrsStringExpr::kMaxText) + 1)
        ReserveScriptText(target);
    StoreScriptText(target, text, length);
}

void EmptyScriptText(BPoolString& text)
{
    // Only the first byte is overwritten, so the buffer stays with the string for later stores.
    if (char* data = text.GetData())
        data[0] = 0;
}

// Built-in names are tried first and give ids counted from 0; user names come from variableIndex_
// and give ids from kFirstUserVariableId. An unknown name gives -1, as does a name of 65536
// characters or more that isn't built in.
int32_t BScriptParser::FindVariable(std::string_view name) const
{
    const int32_t symbol = VariableSymbolScanner().GetSymbolId(name);
    if (symbol >= ScriptSymbolIDScanner::kFirstVariableId)
        return symbol - ScriptSymbolIDScanner::kFirstVariableId;
    if (name.size() >= 65536)
        return -1;
    const auto found = variableIndex_.find(LowerCaseVariableKey(name));
    return found != variableIndex_.end() ? found->second : -1;
}

// Returns the new id, or -1 after reporting an error. For array kinds sizeOrValue is the cell
// count, for polyphonic and plain integer kinds it is the starting value, and real and string
// kinds ignore it.
int32_t BScriptParser::DeclareVariable(const char* name, int32_t kind, int32_t sizeOrValue)
{
    if (FindVariable(name) >= 0) {
        ReportCompileError("variable name already declared!");
        return -1;
    }
    // A bad size is reported but doesn't stop the declaration: the variable is made with the
    // nearest allowed size, so later uses of its name still resolve. A size of 0, for instance,
    // gives one cell.
    int32_t cells = sizeOrValue;
    if (IsArrayKind(kind) && cells < 1) {
        ReportCompileError("array must have at least 1 cell");
        cells = 1;
    } else if (IsArrayKind(kind) && cells > kMaxArrayCells) {
        ReportCompileError(fmt::format("array variables may not have more than {} cells", kMaxArrayCells).c_str());
        cells = kMaxArrayCells;
    }

    std::unique_ptr<VariableBase> variable;
    // Collects the storage result of whichever case runs, so that running out of memory is
    // reported in one place below.
    bool stored = true;
    switch (kind) {
    case kKindReal:
    case kKindConstReal:
        variable = std::make_unique<VariableReal>(kind);
        break;
    case kKindPolyphonic:
        variable = std::make_unique<VariablePoly>(sizeOrValue);
        break;
    case kKindIntArray: {
        auto array = std::make_unique<VariableArray>();
        stored = array->elements.Allocate(scriptPool_, cells);
        variable = std::move(array);
        break;
    }
    case kKindRealArray: {
        auto array = std::make_unique<VariableRealArray>();
        stored = array->elements.Allocate(scriptPool_, cells);
        variable = std::move(array);
        break;
    }
    case kKindString: {
        auto string = std::make_unique<VariableString>(scriptPool_);
        stored = ReserveScriptText(string->text);
        variable = std::move(string);
        break;
    }
    case kKindStringArray: {
        auto array = std::make_unique<VariableStringArray>(scriptPool_);
        stored = array->elements.Allocate(scriptPool_, cells);
        for (BPoolString& text : array->elements) {
            // The pool must be set before reserving, or the text buffer would not come from it.
            // After the first failure the && keeps further cells from asking for memory.
            text.SetPool(scriptPool_);
            stored = stored && ReserveScriptText(text);
        }
        variable = std::move(array);
        break;
    }
    default:
        variable = std::make_unique<Variable>(kind, sizeOrValue);
        break;
    }

    // A name lives in the pool like the elements: either may find it full.
    const std::string key = LowerCaseVariableKey(name);
    variable->name.SetPool(scriptPool_);
    variable->key.SetPool(scriptPool_);
    variable->name.Assign(name);
    variable->key.Assign(key.c_str());
    // Returning here destroys the unregistered variable and releases what it had obtained; neither
    // container has been touched yet.
    if (!stored || variable->name.GetData() == nullptr || variable->key.GetData() == nullptr) {
        ReportCompileError(fmt::format("not enough script memory for variable \"{}\"", name).c_str());
        return -1;
    }

    // The id must be taken before push_back, while size() is still the position the variable will
    // get. The third variable gets kFirstUserVariableId + 2.
    const int32_t id = kFirstUserVariableId + static_cast<int32_t>(variables_.size());
    variables_.push_back(std::move(variable));
    variableIndex_.emplace(key, id);
    return id;
}

// Takes a position in variables_, not an id, and follows reference arguments until it meets a real
// variable. The position must be valid and a chain of references must not loop.
BScriptParser::VariableBase* BScriptParser::ResolveAlias(int32_t position) const
{
    VariableBase* variable = variables_[static_cast<size_t>(position)].get();
    while (variable->kind == kKindRefArg)
        variable = variables_[static_cast<size_t>(static_cast<VariableRefArg*>(variable)->position)].get();
    return variable;
}

BScriptParser::VariableBase* BScriptParser::GetUserVariable(int32_t id) const
{
    // The subtraction is done in 64 bits so that a very low id can't overflow. Built-in ids come
    // out negative and give null.
    const int64_t position = int64_t(id) - kFirstUserVariableId;
    if (position < 0 || position >= static_cast<int64_t>(variables_.size()))
        return nullptr;
    return ResolveAlias(static_cast<int32_t>(position));
}

// Both containers are emptied together, since the index holds ids derived from positions. Pointers
// obtained from GetUserVariable are invalid afterwards.
void BScriptParser::ClearVariables()
{
    variables_.clear();
    variableIndex_.clear();
}

// Copies one event slot to another in every polyphonic variable. A negative fromSlot resets toSlot
// to the declared value instead; slots outside the table leave everything unchanged.
void BScriptParser::CopyPolyphonicValues(int32_t fromSlot, int32_t toSlot)
{
    if (fromSlot == toSlot || toSlot < 0 || toSlot >= VariablePoly::kEventSlots ||
        fromSlot >= VariablePoly::kEventSlots)
        return;
    for (const std::unique_ptr<VariableBase>& variable : variables_) {
        if (variable->kind != kKindPolyphonic)
            continue;
        auto& poly = static_cast<VariablePoly&>(*variable);
        poly.values[static_cast<size_t>(toSlot)] =
            fromSlot < 0 ? poly.declaredValue : poly.values[static_cast<size_t>(fromSlot)];
    }
}

bool BScriptParser::CheckDeclaration(const char* name)
{
    const int32_t symbol = VariableSymbolScanner().GetSymbolId(name);
    const int32_t found = FindVariable(name);
    // Any symbol the scanner knows is refused, not only variables, so a script can't take over
    // another built-in name.
    if (symbol != ScriptSymbolIDScanner::kNotBuiltIn || (found >= 0 && found < kFirstUserVariableId)) {
        ReportCompileError(fmt::format("built-in variable \"{}\" cannot be declared", name).c_str());
        return false;
    }
    if (found >= 0) {
        ReportCompileError(fmt::format("variable \"{}\" has been declared already", name).c_str());
        return false;
    }
    return true;
}

namespace {

// The checks a declaration makes before its name: where it is, its size, its initializers.
template <typename Initializer, typename IsConstant>
bool CheckDeclarationOperands(BScriptParser& script, int32_t callbackType, MPrsExpression* size,
                              Initializer* initializers, IsConstant isConstant)
{
    if (callbackType != BScriptParser::kInitCallback) {
        script.ReportCompileError("variables may only be declared inside an init callback!");
        return false;
    }
    if (size != nullptr && size->kind != ScriptKind::kIntConstant) {
        script.ReportCompileError("constant value expected for array size!");
        return false;
    }
    for (Initializer* item = initializers; item != nullptr; item = item->next) {
        if (!isConstant(item)) {
            script.ReportCompileError("constant value(s) expected for variable initializer(s)!");
            return false;
        }
    }
    return true;
}

// Cells take the initializers in order, then the last one given; extra ones are
// ignored with one warning.
template <typename Cell, typename Initializer>
void FillArray(BScriptParser& script, BScriptPoolArray<Cell>& cells, const Initializer* initializers, int32_t line,
               int32_t program)
{
    int32_t cell = 0;
    Cell last{};
    for (const Initializer* item = initializers; item != nullptr; item = item->next) {
        if (cell == cells.Size()) {
            script.ReportCompileWarning(fmt::format("SCRIPT WARNING: too many array initializers (will be ignored)! "
                                                    "Line: {}, Program: {}",
                                                    line - 1, program)
                                            .c_str());
            break;
        }
        last = static_cast<Cell>(item->value);
        cells[cell++] = last;
    }
    if (initializers == nullptr)
        return;
    for (; cell < cells.Size(); ++cell)
        cells[cell] = last;
}

// Room for the longest text a script can assign, taken while compiling, so
// that assigning to the variable in a callback never asks the pool again.
void ReserveText(BPoolString& text)
{
    char longest[MPrsStringExpr::kMaxText + 1];
    std::memset(longest, ' ', MPrsStringExpr::kMaxText);
    longest[MPrsStringExpr::kMaxText] = 0;
    text.Assign(longest);
    if (char* data = text.GetData(); data != nullptr)
        data[0] = 0;
}

} // namespace

// The letter selects the kind: 'a' integer array, 'S' string array, 's' string, 'p' polyphonic,
// 'c' constant, anything else a plain integer. Single values use only the first initializer, or 0
// if there is none, and string kinds use none.
void BScriptParser::BuildDeclaration(char letter, const char* name, MPrsExpression* size,
                                     MPrsExpression* initializers)
{
    if (checkOnly_)
        return;
    const auto isConstant = [](const MPrsExpression* node) { return node->kind == ScriptKind::kIntConstant; };
    if (!CheckDeclarationOperands(*this, currentCallbackType_, size, initializers, isConstant))
        return;
    // The size is read before its node is discarded. An array without a size arrives as 0 cells,
    // which DeclareVariable reports and raises to 1.
    const int32_t cells = size != nullptr ? size->value : 0;
    DiscardNode(size);
    if (!CheckDeclaration(name))
        return;
    const int32_t value = initializers != nullptr ? initializers->value : 0;
    int32_t id = -1;
    switch (letter) {
    case 'a':
        id = DeclareVariable(name, kKindIntArray, cells);
        if (id >= 0) {
            // The cast relies on the id having just been returned for kKindIntArray, so the lookup
            // gives that very variable.
            FillArray(*this, static_cast<VariableArray*>(GetUserVariable(id))->elements, initializers,
                      lexer_ != nullptr ? lexer_->GetLine() : 0, ownerSlot_);
        }
        break;
    case 'S':
        DeclareVariable(name, kKindStringArray, cells);
        break;
    case 's':
        id = DeclareVariable(name, kKindString, 0);
        if (id >= 0)
            ReserveText(static_cast<VariableString*>(GetUserVariable(id))->text);
        break;
    case 'p':
        DeclareVariable(name, kKindPolyphonic, value);
        break;
    case 'c':
        DeclareVariable(name, kKindConstInteger, value);
        break;
    default:
        DeclareVariable(name, kKindInteger, value);
        break;
    }
    DiscardNode(initializers);
}

// Real counterpart of BuildDeclaration: 'A' makes an array, 'c' a constant, anything else a plain
// real. The size is still an integer expression.
void BScriptParser::BuildRealDeclaration(char letter, const char* name, MPrsExpression* size,
                                         MPrsRealExpr* initializers)
{
    if (checkOnly_)
        return;
    const auto isConstant = [](const MPrsRealExpr* node) { return node->kind == ScriptKind::kRealConstant; };
    if (!CheckDeclarationOperands(*this, currentCallbackType_, size, initializers, isConstant))
        return;
    const int32_t cells = size != nullptr ? size->value : 0;
    DiscardNode(size);
    if (!CheckDeclaration(name))
        return;
    if (letter == 'A') {
        const int32_t id = DeclareVariable(name, kKindRealArray, cells);
        if (id >= 0) {
            FillArray(*this, static_cast<VariableRealArray*>(GetUserVariable(id))->elements, initializers,
                      lexer_ != nullptr ? lexer_->GetLine() : 0, ownerSlot_);
        }
    } else {
        const int32_t id = DeclareVariable(name, letter == 'c' ? kKindConstReal : kKindReal, 0);
        // The value is set after declaring, because DeclareVariable's int32_t parameter could not
        // carry a fraction such as 0.5.
        if (id >= 0 && initializers != nullptr)
            static_cast<VariableReal*>(GetUserVariable(id))->value = initializers->value;
    }
    DiscardNode(initializers);
}

// Accepts only user variables that are neither constant nor polyphonic, and only in the init
// callback. The mode is stored unchecked, and for a reference argument it lands on the variable
// referred to, as GetUserVariable resolves aliases.
void BScriptParser::MakePersistent(const char* name, int32_t persistence)
{
    if (checkOnly_)
        return;
    if (currentCallbackType_ != kInitCallback) {
        ReportCompileError("make_persistent() is not allowed in this callback type!");
        return;
    }
    const int32_t id = FindVariable(name);
    if (id < 0) {
        ReportCompileError(fmt::format("variable \"{}\" was not declared", name).c_str());
        return;
    }
    if (id < kFirstUserVariableId) {
        ReportCompileError(fmt::format("builtin variable \"{}\" cannot be made persistent", name).c_str());
        return;
    }
    VariableBase* variable = GetUserVariable(id);
    if (variable->kind == kKindConstInteger || variable->kind == kKindConstReal) {
        ReportCompileError(fmt::format("constant variable \"{}\" cannot be made persistent", name).c_str());
        return;
    }
    if (variable->kind == kKindPolyphonic) {
        ReportCompileError(fmt::format("polyphonic variable \"{}\" cannot be made persistent", name).c_str());
        return;
    }
    variable->persistence = persistence;
}
