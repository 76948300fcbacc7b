#pragma once
// Builds a monolith container: folders and items are added to the writer's tree,
// then Write lays them out and writes the whole file once. Every failure is
// reported; a name that could escape its folder is refused when it is added.

#include <cstdint>
#include <filesystem>
#include <list>
#include <string>
#include <string_view>
#include <vector>

class BMonolithItem {
public:
    uint16_t kind = 0;               // 2 sample, 3 patch, 4 other
    std::string name;                // UTF-8
    std::filesystem::path source;    // the file whose bytes the item carries
    uint32_t coding = 255;
    uint32_t dataSize = 0;
    uint32_t secondNumber = 0;
    uint8_t flags = 0;               // the sample record type for samples
    uint32_t headerOffset = 0;
};

// The record type of a packed sample by its upper-case extension: "WAV" 1,
// "AIF" or "AIFF" 2, "QCW" 3; any other text (lower case included) leaves it.
void SetSampleTypeFromExtension(BMonolithItem& item, std::string_view upperExtension);

class BMonolithFolder {
public:
    // Null when the name is not a plain single name (see BMonolithWriter::IsValidName)
    // or when a sibling already has it (ignoring case, as readers compare).
    BMonolithFolder* AddFolder(const std::string& name);
    // A sample item without a record type takes the one of its name's extension.
    BMonolithItem* AddItem(uint16_t kind, const std::string& name, const std::filesystem::path& source,
                           uint8_t flags = 0);

    // 22 + per entry 10 + 2 x its name length in UTF-16 units.
    uint64_t GetDirectorySize() const;

    std::string name;
    std::list<BMonolithFolder> folders; // stable addresses for the pointers handed out
    std::list<BMonolithItem> items;
    uint32_t directoryOffset = 0;

private:
    bool HasChild(const std::string& name) const;
};

class BMonolithWriter {
public:
    enum Result : int32_t {
        kOk = 0,
        kCannotOpenTarget = 1,
        kWriteFailed = 2,
        kSourceFailed = 3, // a source file could not be read whole
        kTooLarge = 4,     // offsets or sizes past the format's 32 bits, or folders nested too deep
        kEmptyFolder = 5,  // readers refuse directories without entries
    };
    using ProgressCallback = void (*)(double bytes, void* user);

    BMonolithWriter();

    // A name readers can find again and that names nothing outside its folder:
    // not empty, no separator ('/' or '\\'), not "." or "..", no drive letter or
    // root form, no control characters, valid UTF-8 of at most 1024 UTF-16 units.
    static bool IsValidName(const std::string& name);

    BMonolithFolder& Root() { return root_; }
    void SetCollection(uint32_t collection) { collection_ = collection; }
    void SetDirectoryFlags(uint32_t flags) { directoryFlags_ = flags; }
    void SetProgress(ProgressCallback callback, void* user)
    {
        progress_ = callback;
        progressUser_ = user;
    }

    // Writes the prefix (when given), then the container with its root directory
    // right behind it. The file is written beside the target and renamed over it at
    // the end: on any failure an existing target stays as it was, nothing half-written
    // is left, and the result says what failed.
    Result Write(const std::filesystem::path& target, const void* prefix, uint32_t prefixLength);

private:
    uint32_t collection_ = 0;
    uint32_t directoryFlags_ = 0;
    ProgressCallback progress_ = nullptr;
    void* progressUser_ = nullptr;
    BMonolithFolder root_;
    uint32_t prefixLength_ = 0;
};
