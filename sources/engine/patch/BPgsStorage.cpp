/*
 * Keeps named integer arrays and named texts in two separate lists, each searched from the front.
 * A key must be created before its values or text can be set or read; creating it again succeeds
 * and leaves its contents alone. Since the lists are separate, one name can stand for both an
 * array and a text.
 */
#include "engine/patch/BPgsStorage.h"

#include <cstring>

namespace {

// Compares no more than CopyName stores, so two long names that agree in their first kNameChars
// characters are the same key. A null name matches nothing.
bool SameName(const char* stored, const char* name)
{
    return name != nullptr && std::strncmp(stored, name, BPgsStorage::kNameChars) == 0;
}

void CopyName(char (&out)[BPgsStorage::kNameChars + 1], const char* name)
{
    const size_t length = ::strnlen(name, BPgsStorage::kNameChars);
    std::memcpy(out, name, length);
    out[length] = '\0';
}

} // namespace

BPgsStorage::BPgsStorage() = default;
BPgsStorage::~BPgsStorage() = default;

// The list keeps ownership. The pointer survives later additions, because the vector moves only
// the unique_ptr, but not Clear.
template <class Key>
Key* BPgsStorage::Find(const std::vector<std::unique_ptr<Key>>& list, const char* name)
{
    for (const auto& key : list)
        if (SameName(key->name, name))
            return key.get();
    return nullptr;
}

bool BPgsStorage::CreateKey(const char* name, int32_t size)
{
    if (name == nullptr || size < 1 || size > kMaxElements)
        return false;
    // The size of an existing key is not changed: asking for 16 elements where 8 exist returns
    // true, and index 8 is still refused.
    if (Find(keys_, name) != nullptr)
        return true;
    auto key = std::make_unique<IntKey>();
    CopyName(key->name, name);
    key->values.assign(size_t(size), 0);
    keys_.push_back(std::move(key));
    return true;
}

bool BPgsStorage::CreateStringKey(const char* name)
{
    if (name == nullptr)
        return false;
    if (Find(stringKeys_, name) != nullptr)
        return true;
    auto key = std::make_unique<StringKey>();
    CopyName(key->name, name);
    stringKeys_.push_back(std::move(key));
    return true;
}

bool BPgsStorage::HasKey(const char* name) const
{
    return Find(keys_, name) != nullptr;
}

bool BPgsStorage::HasStringKey(const char* name) const
{
    return Find(stringKeys_, name) != nullptr;
}

bool BPgsStorage::GetValue(const char* name, int32_t index, int32_t& value) const
{
    IntKey* key = Find(keys_, name);
    if (key == nullptr || index < 0 || size_t(index) >= key->values.size())
        return false;
    value = key->values[size_t(index)];
    return true;
}

bool BPgsStorage::SetValue(const char* name, int32_t index, int32_t value)
{
    IntKey* key = Find(keys_, name);
    if (key == nullptr || index < 0 || size_t(index) >= key->values.size())
        return false;
    key->values[size_t(index)] = value;
    return true;
}

bool BPgsStorage::GetText(const char* name, char* out, size_t size) const
{
    if (size == 0)
        return false;
    // An unknown name thus leaves an empty string. A longer text is cut to fit: size 4 turns
    // "hello" into "hel".
    out[0] = '\0';
    StringKey* key = Find(stringKeys_, name);
    if (key == nullptr)
        return false;
    const size_t length = ::strnlen(key->text, size - 1);
    std::memcpy(out, key->text, length);
    out[length] = '\0';
    return true;
}

bool BPgsStorage::SetText(const char* name, const char* text)
{
    StringKey* key = Find(stringKeys_, name);
    if (key == nullptr)
        return false;
    // A null text stores an empty one; memcpy needs a valid pointer even for zero bytes.
    const size_t length = text != nullptr ? ::strnlen(text, kTextChars) : 0;
    std::memcpy(key->text, text != nullptr ? text : "", length);
    key->text[length] = '\0';
    return true;
}

void BPgsStorage::Clear()
{
    keys_.clear();
    stringKeys_.clear();
}
