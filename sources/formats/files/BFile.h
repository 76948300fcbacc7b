#pragma once
// A file of the operating system behind the file interface. It opens plain paths,
// and items inside file containers or monoliths: then the container file itself is
// open, positioned at the item's first byte, and the item's size is reported, so
// that readers treat an item as a file that starts at a non-zero offset. Such a
// file also ends where the item ends: GetSize answers that position, reads stop
// there and seeks from the end count from it.

#include "formats/files/BFileBase.h"
#include "formats/files/BPath.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace platform {
class MappedFile;
}

// Writes the first 12 bytes of the record at the file's position; true when all
// 12 were written.
bool WriteTwelveByteHeader(const void* record, BFileBase& file);

class BFile : public BFileBase {
public:
    BFile();
    ~BFile() override;

    int32_t Open(const BPath& path, bool write, bool create, uint32_t typeCode, uint64_t* outSize,
                 uint64_t* outSize2) override;
    bool IsOpen() const override;
    uint64_t Tell() override;
    int32_t Seek(int64_t distance, uint8_t origin) override;
    uint64_t GetSize() override;
    int32_t Close() override;
    bool IsEOF() override;
    uint64_t Read(void* buffer, uint64_t count) override;
    uint64_t Write(const void* buffer, uint64_t count) override;

    // Ends the file at the current position: 0, or 11 when that fails (and for
    // the memory and compressed classes, which cannot).
    virtual int32_t Truncate();
    // Writes at most 1023 bytes of the text and a terminating zero. Answers the
    // bytes written (copied length + 1), or -1 when the write fell short.
    virtual int64_t WriteCString(const char* text);
    // Newline bytes from the start offset to the end (at most 0x7FFFFFF bytes
    // looked at); the position is restored. 0 when closed.
    virtual uint64_t CountLines(uint64_t start);

    // The plain-path open behind Open: 7 when already open, 1 for a path that is
    // not a plain file-system path, 11 when the system refuses or the entry is no
    // regular file (a folder, FIFO or device; never waited on).
    int32_t OpenPlainPath(const BPath& path, bool write, bool create);
    // errno of the last failed open.
    uint32_t GetLastSystemError() const { return lastError_; }
    // The plain path of the open file (the container file for an item).
    const BPath& GetPath() const { return path_; }

    // True when count bytes were read from the source and written here.
    bool CopyBytesFrom(BFileBase& source, uint64_t count);

    // Read-only mapping of the whole open file: 0; 11 when not open or refused;
    // 7 when one exists.
    int32_t CreateMapping();
    // 0, or 11 when there is none. Views still mapped stay valid until unmapped.
    int32_t CloseMapping();
    bool HasMapping() const { return mapping_; }
    // Maps [offset, offset + length) rounded down to the page size; the view
    // offset and length are reported, the length cut at the end of the file.
    // Answers the view's base (at the view offset), or null.
    const uint8_t* MapView(uint64_t offset, int64_t length, uint64_t* outViewOffset, int64_t* outViewLength,
                           bool lockPages);
    // 0, or 11 for null, an unknown view or no mapping.
    int32_t UnmapView(const uint8_t* view);
    uint32_t GetViewCount() const { return static_cast<uint32_t>(views_.size()); }

    // Binary patch header form of the file: 1, 2, 3, or 0 when it has none. The
    // position is restored.
    int32_t GetPatchHeaderVersion();
    // 36, 170, 222 by form, 0 without header.
    int32_t GetPatchHeaderSize();

private:
    int32_t OpenContainerItem(const BPath& path, bool write, uint64_t* outSize, uint64_t* outSize2);
    int32_t OpenMonolithItem(const BPath& path, bool write, uint64_t* outSize, uint64_t* outSize2);
    // stdio needs a positioning call between a read and a write.
    void PrepareAccess(int access);

    uint32_t lastError_ = 0;
    std::FILE* file_ = nullptr;
    BPath path_;
    int lastAccess_ = 0; // 1 read, 2 write, 0 after positioning
    bool writable_ = false;
    bool mapping_ = false;
    // Where an open container item ends in the container file; none for a plain file.
    uint64_t itemEnd_ = kInvalidPosition;
    std::vector<std::unique_ptr<platform::MappedFile>> views_;
};
