#pragma once
// The variable objects a script declares. Names and all element storage come
// from the engine's script pool (the heap when no pool is given); the objects
// themselves come from the heap.

#include "memory/BPoolString.h"
#include "script/BScriptParser.h"

#include <array>
#include <cstdint>

// Storage for the longest text a script makes (MPrsStringExpr::kMaxText
// characters), holding the empty text; taken when a text variable is declared,
// so that no assignment while playing needs any. False when none could be had.
bool ReserveScriptText(BPoolString& text);
// Copies the text into the storage the string has. Pool storage never changes
// here, as the audio thread assigns through this: a text longer than it holds
// is cut. Only a string on the heap (a script without engine) takes new storage.
void StoreScriptText(BPoolString& target, const char* text, size_t length);
// Off the audio thread: the same, after storage for the longest text is taken
// again when the string has less (someone assigned it a short text).
void ReplaceScriptText(BPoolString& target, const char* text, size_t length);
// The empty text, in the storage the string has.
void EmptyScriptText(BPoolString& text);

class BScriptParser::VariableBase {
public:
    VariableBase(int32_t kind) : kind(kind) {}
    VariableBase(const VariableBase&) = delete;
    VariableBase& operator=(const VariableBase&) = delete;
    virtual ~VariableBase() = default;

    // Zero, 0.0 or the empty text in the value and every element.
    virtual void Clear() {}

    BPoolString name;
    BPoolString key;
    int32_t kind;
    int32_t persistence = 0;
};

class BScriptParser::Variable final : public VariableBase {
public:
    Variable(int32_t kind, int32_t value) : VariableBase(kind), value(value) {}
    void Clear() override { value = 0; }
    int32_t value;
};

class BScriptParser::VariableReal final : public VariableBase {
public:
    explicit VariableReal(int32_t kind) : VariableBase(kind) {}
    void Clear() override { value = 0.0; }
    double value = 0.0;
};

class BScriptParser::VariableRefArg final : public VariableBase {
public:
    explicit VariableRefArg(int32_t position) : VariableBase(kKindRefArg), position(position) {}
    int32_t position;
};

class BScriptParser::VariablePoly final : public VariableBase {
public:
    static constexpr int32_t kEventSlots = 8192;
    explicit VariablePoly(int32_t declared) : VariableBase(kKindPolyphonic), declaredValue(declared) {}
    void Clear() override { values.fill(0); }
    std::array<int32_t, kEventSlots> values{};
    int32_t declaredValue;
};

// Elements of one array in a single pool block.
template <typename T>
class BScriptPoolArray {
public:
    BScriptPoolArray() = default;
    BScriptPoolArray(const BScriptPoolArray&) = delete;
    BScriptPoolArray& operator=(const BScriptPoolArray&) = delete;
    ~BScriptPoolArray();

    // Zeroed or default-made elements; false when the storage cannot be had.
    bool Allocate(BPoolMem* pool, int32_t count);
    int32_t Size() const { return count_; }
    T* begin() { return data_; }
    T* end() { return data_ + count_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + count_; }
    T& operator[](int32_t index) { return data_[index]; }
    const T& operator[](int32_t index) const { return data_[index]; }

private:
    BPoolMem* pool_ = nullptr;
    T* data_ = nullptr;
    int32_t count_ = 0;
};

class BScriptParser::VariableArray final : public VariableBase {
public:
    VariableArray() : VariableBase(kKindIntArray) {}
    void Clear() override;
    BScriptPoolArray<int32_t> elements;
};

class BScriptParser::VariableRealArray final : public VariableBase {
public:
    VariableRealArray() : VariableBase(kKindRealArray) {}
    void Clear() override;
    BScriptPoolArray<double> elements;
};

class BScriptParser::VariableString final : public VariableBase {
public:
    explicit VariableString(BPoolMem* pool) : VariableBase(kKindString) { text.SetPool(pool); }
    void Clear() override
    {
        EmptyScriptText(text);
        length = 0;
    }
    BPoolString text;
    int32_t length = 0;
};

class BScriptParser::VariableStringArray final : public VariableBase {
public:
    explicit VariableStringArray(BPoolMem* pool) : VariableBase(kKindStringArray), pool(pool) {}
    void Clear() override;
    BScriptPoolArray<BPoolString> elements;
    BPoolMem* pool;
};
