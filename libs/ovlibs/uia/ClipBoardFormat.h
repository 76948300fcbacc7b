#pragma once
// Kinds of data that travel by clipboard and drag and drop: each turns its
// content into a block of bytes under its registered format id and back.
// Text and file lists are the standard formats every other program reads;
// the internal format's name holds a random part made once per run, so only
// this run can read it.

#include "gp/FilePath.h"
#include "uia/DragDropData.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace OV::UIA {

using MemoryBlock = std::vector<uint8_t>;

inline constexpr uint32_t kTextClipBoardFormatId = 13;
inline constexpr uint32_t kFileListClipBoardFormatId = 15;

// The names of the two standard formats. Only these constants (by address,
// not by text) register as the standard ids.
extern const char* const kTextClipBoardFormatName;     // "orvelle.unicodetext"
extern const char* const kFileListClipBoardFormatName; // "orvelle.filelist"

// The id of a format name: 13 and 15 for the two constants above, a private id
// (the same one for the same text) for any other name; 0 for an empty name.
uint32_t registerClipBoardFormat(const char* name);
// The name an id was registered under; empty for an unknown id.
std::string clipBoardFormatName(uint32_t id);
// "orvelle.application.internalclipboardformat." and this run's random UUID.
const std::string& internalClipBoardFormatName();

class ClipBoardFormat {
public:
    virtual ~ClipBoardFormat() = default;
    virtual bool readFromHandle(const MemoryBlock& block) = 0;
    // False when the block cannot be made (out of memory).
    virtual bool writeToHandle(MemoryBlock& block) const = 0;
    virtual bool isFileList() const { return false; }

    uint32_t formatId() const { return formatId_; }

protected:
    explicit ClipBoardFormat(uint32_t formatId) : formatId_(formatId) {}

private:
    uint32_t formatId_;
};

// A format whose block is its content's bytes.
class RawDataClipBoardFormat : public ClipBoardFormat {
public:
    bool readFromHandle(const MemoryBlock& block) override;
    bool writeToHandle(MemoryBlock& block) const override;

    virtual bool fromBytes(const uint8_t* data, size_t size) = 0;
    // Writes byteSize() bytes.
    virtual void toBytes(uint8_t* destination) const = 0;
    virtual size_t byteSize() const = 0;

protected:
    using ClipBoardFormat::ClipBoardFormat;
};

// UTF-16 text, ending with one 0 unit.
class TextClipBoardFormat : public RawDataClipBoardFormat {
public:
    TextClipBoardFormat();

    bool fromBytes(const uint8_t* data, size_t size) override;
    void toBytes(uint8_t* destination) const override;
    size_t byteSize() const override;

    void setText(const std::string& utf8);
    std::string getText() const;
    const std::u16string& units() const { return text_; }

private:
    std::u16string text_;
};

// What a drag inside this run carries: handles into this run's table of live
// drag objects and windows, never addresses, so that a stale or foreign block
// finds nothing.
class InternalClipBoardFormat : public RawDataClipBoardFormat {
public:
    InternalClipBoardFormat();

    bool fromBytes(const uint8_t* data, size_t size) override;
    void toBytes(uint8_t* destination) const override;
    size_t byteSize() const override { return 16; }

    // The live payload the block names; null once its drag ended.
    std::shared_ptr<DragDropData> payload() const { return findLiveDragObject(dragObject); }

    uint64_t dragObject = 0; // a handle of the live drag objects' table
    uint64_t sourceWindow = 0; // 0: none
};

// Files and folders; a folder's path ends with "/".
class FileListClipBoardFormat : public ClipBoardFormat {
public:
    FileListClipBoardFormat();

    // The drop-files block: a 20-byte header (the names' offset at 0, the wide
    // flag at 16) and the 0-terminated names, read no further than the block.
    bool readFromHandle(const MemoryBlock& block) override;
    bool writeToHandle(MemoryBlock& block) const override;
    bool isFileList() const override { return true; }

    std::vector<GP::FilePath> files;
};

// Invalid sequences become U+FFFD, so that text from elsewhere is UTF-8.
std::string validUTF8(const std::string& bytes);

} // namespace OV::UIA
