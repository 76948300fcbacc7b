#pragma once
// The bridge to the outside format converter: the descriptor of an item inside
// another sampler's file, the converter object that a path holds for it, loading
// and unloading the converter library, the conversion folder and the one
// conversion call. Without an installed converter every conversion answers
// "not available" and the program runs on without them.

#include "formats/files/BPath.h"
#include "formats/files/TConvertWrapper.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct TConvertDescriptor {
    static constexpr int32_t kTextCount = 6;

    // p, v, l, s locate the item inside the source file; t is its type code, f a
    // further number.
    int32_t p = 0;
    int32_t v = 0;
    int32_t l = 0;
    int32_t s = 0;
    int32_t t = 0;
    int32_t f = 0;
    // 0: list the object's content; 1: convert it.
    uint8_t reserved = 0;
    uint8_t h = 0;
    // The item contains further items.
    uint8_t c = 0;
    uint8_t r = 0;
    // Source file path (style 0), item name, four texts for the converter (UTF-8).
    std::array<std::string, kTextCount> texts;

    bool operator==(const TConvertDescriptor&) const = default;
};

// True for the item types whose source file path moves with the instrument.
bool IsRelocatableConverterItemType(int32_t type);

class TConvertWrapperImpl : public TConvertWrapper {
public:
    explicit TConvertWrapperImpl(const TConvertDescriptor& descriptor) : descriptor_(descriptor) {}

    std::unique_ptr<TConvertWrapper> Clone() const override;
    const TConvertDescriptor* GetDescriptor() const override { return &descriptor_; }
    void MakeAbsolute(const BPath& base) override;
    void MakeRelative(const BPath& base) override;
    void Normalize() override;
    const char* GetSourceFilePath() const override { return descriptor_.texts[0].c_str(); }
    std::string GetItemName() const override { return descriptor_.texts[1]; }
    bool IsFolder() const override { return descriptor_.c != 0; }
    std::string GetPersistentText() const override;
    // Every field equal, texts byte for byte (the flag takes no part).
    bool IsEqual(const TConvertWrapper& other, bool ignoreCase) const override;

    // The object of a persistent text (after '#'); null when it does not parse.
    static std::unique_ptr<TConvertWrapper> FromPersistentText(std::string_view textAfterHash);

private:
    template <typename Operation>
    void RewriteSourcePath(Operation operation);

    TConvertDescriptor descriptor_;
};

// Clears the path and attaches a converter object holding a copy of the descriptor.
void SetConverterItem(BPath& path, const TConvertDescriptor& descriptor);

// Fills the descriptor for a path: a converter path copies its object's
// descriptor; a folder gets item type 254; a file with a foreign extension is
// asked of the converter. False when the path is none of these or the converter
// cannot be asked.
bool QueryConverterFormat(const BPath& path, TConvertDescriptor& out);

// Loads the converter library once (from the common files folder) and, when it
// has its entry point, creates and empties the conversion folder. Installs the
// factory that rebuilds converter objects from their persistent text. True when
// conversions are available.
bool LoadConverterLibrary();
// Empties the conversion folder, frees the library.
void UnloadConverterLibrary();
// True while the converter's entry point is held.
bool IsConverterAvailable();
// The local application-data folder + "Temporary Conversions", built on first use.
BPath GetConversionFolder();
// Deletes everything inside the folder, sub-folders included.
void EmptyConversionFolder();

// What the converter reports for each object it found or produced: a type code
// (271 and 272 name a converted patch file, its first text the file's path) and
// texts.
struct ConverterResultRecord {
    int32_t type = 0;
    std::vector<std::string> texts;
};

struct ConverterCallbacks {
    // Either answering false stops the converter.
    std::function<bool(const char* text)> progressText;
    std::function<bool(int32_t done, int32_t total)> progressValue;
    std::function<void(int32_t count, const ConverterResultRecord& record)> onResult;
};

// One conversion: with the descriptor's reserved byte 0 the converter lists the
// object's content, with 1 it converts into the conversion folder. False at once
// without a converter.
bool ConvertWithLibrary(const TConvertDescriptor& descriptor, uint32_t optionFlags, const ConverterCallbacks& callbacks);
