#pragma once
// An instrument's program-global storage: named integer arrays and named
// texts that its scripts share. Keys are created while a script compiles
// (editing thread, under the processing lock) and live with the instrument;
// the values are read and written by script statements on the audio thread,
// which only copies into storage made when the key was created.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class BPgsStorage {
public:
    // Names are compared on their first 63 characters.
    static constexpr size_t kNameChars = 63;
    static constexpr size_t kTextChars = 320;
    static constexpr int32_t kMaxElements = 256;

    BPgsStorage();
    ~BPgsStorage();
    BPgsStorage(const BPgsStorage&) = delete;
    BPgsStorage& operator=(const BPgsStorage&) = delete;

    // A size outside 1..256 fails; an existing key is left as it is and
    // counts as success; a new one holds `size` zeros.
    bool CreateKey(const char* name, int32_t size);
    // A new one holds the empty text.
    bool CreateStringKey(const char* name);
    bool HasKey(const char* name) const;
    bool HasStringKey(const char* name) const;
    // A missing key or an index outside the array fails and changes nothing.
    bool GetValue(const char* name, int32_t index, int32_t& value) const;
    bool SetValue(const char* name, int32_t index, int32_t value);
    // At most size - 1 characters (and at most 320) and a zero; the empty text
    // when the key is missing.
    bool GetText(const char* name, char* out, size_t size) const;
    bool SetText(const char* name, const char* text);
    // Every key goes (the instrument is reset).
    void Clear();

private:
    struct IntKey {
        char name[kNameChars + 1] = {};
        std::vector<int32_t> values;
    };
    struct StringKey {
        char name[kNameChars + 1] = {};
        char text[kTextChars + 1] = {};
    };
    template <class Key>
    static Key* Find(const std::vector<std::unique_ptr<Key>>& list, const char* name);

    std::vector<std::unique_ptr<IntKey>> keys_;
    std::vector<std::unique_ptr<StringKey>> stringKeys_;
};
