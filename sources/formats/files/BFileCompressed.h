#pragma once
// zlib-compressed files (RFC 1950, level 1) behind the file interface, over a
// disk file (BFileCompressed) or a memory buffer (BFileCompressedMem). Raw
// bytes moved with ReadRaw/WriteRaw before the first compressed transfer stay
// uncompressed: the older patch files keep their header there.
//
// Positions are those of the stored bytes. A seek restarts both streams, so
// that the next read decompresses a new stream from the new position and the
// next write starts one there.

#include "formats/files/BFile.h"
#include "formats/files/BFileMem.h"

#include <memory>

class BFileCompressed : public BFile {
public:
    static constexpr uint32_t kChunkSize = 0x8000;
    static constexpr int kCompressionLevel = 1;

    BFileCompressed();
    ~BFileCompressed() override;

    // Starts both streams (11 when zlib refuses), then opens like BFile.
    int32_t Open(const BPath& path, bool write, bool create, uint32_t typeCode, uint64_t* outSize,
                 uint64_t* outSize2) override;
    // The position of the next stored byte not yet taken by the decompressor.
    uint64_t Tell() override;
    int32_t Seek(int64_t distance, uint8_t origin) override;
    // Finishes a pending stream first: 11 when its bytes could not be written.
    int32_t Close() override;
    bool IsEOF() override;
    // Decompresses; fewer bytes than asked at the end of the stream and on
    // damaged data.
    uint64_t Read(void* buffer, uint64_t count) override;
    // Compresses; 0 unless open for writing. 0 when the stored bytes could not
    // be written.
    uint64_t Write(const void* buffer, uint64_t count) override;
    int32_t Truncate() override { return kFileSystemFailure; }

    // Stored bytes, not decompressed / not compressed.
    virtual uint64_t ReadRaw(void* buffer, uint64_t count);
    virtual uint64_t WriteRaw(const void* buffer, uint64_t count);
    uint64_t ReadRawIfOpen(void* buffer, uint64_t count) { return IsOpen() ? ReadRaw(buffer, count) : 0; }

    // (Re)starts deflate and inflate and records the write mode; false when
    // zlib refuses either.
    bool InitStreams(bool write);
    // Completes a pending compressed stream; false when its bytes could not be
    // written (the stream is finished all the same).
    bool FinishStream();
    bool FlushCompressor() { return FinishStream(); }
    // Damaged compressed data was met.
    bool HasDataError() const { return dataError_; }

protected:
    // The stored bytes' own operations; the memory form replaces them.
    virtual uint64_t RawTell() { return BFile::Tell(); }
    virtual int32_t RawSeek(int64_t distance, uint8_t origin) { return BFile::Seek(distance, origin); }
    virtual bool RawIsEOF() { return BFile::IsEOF(); }
    virtual int32_t RawClose() { return BFile::Close(); }
    void EndStreams();

private:
    struct Streams;
    // Both streams back to their start, dropping buffered input.
    void ResetStreams();

    std::unique_ptr<Streams> streams_;
    bool pending_ = false;
    bool writeMode_ = false;
    bool streamEnd_ = false;
    bool dataError_ = false;
    bool outputMayRemain_ = false;
};

class BFileCompressedMem : public BFileCompressed {
public:
    BFileCompressedMem() = default;
    ~BFileCompressedMem() override;

    // Opens only through OpenMemory: 9.
    int32_t Open(const BPath& path, bool write, bool create, uint32_t typeCode, uint64_t* outSize,
                 uint64_t* outSize2) override;
    bool IsOpen() const override { return bytes_.IsOpen(); }
    // The stored bytes' size.
    uint64_t GetSize() override { return bytes_.GetSize(); }
    uint64_t ReadRaw(void* buffer, uint64_t count) override { return bytes_.Read(buffer, count); }
    uint64_t WriteRaw(const void* buffer, uint64_t count) override { return bytes_.Write(buffer, count); }

    // 0; 11 when the streams fail to start; 1 when out of memory.
    int32_t OpenMemory(const void* source, uint32_t length, bool write);
    // The stored (compressed) bytes; complete after Close.
    uint8_t* GetData() const { return bytes_.GetData(); }
    uint32_t GetDataSize() const { return bytes_.GetDataSize(); }

protected:
    uint64_t RawTell() override { return bytes_.Tell(); }
    int32_t RawSeek(int64_t distance, uint8_t origin) override { return bytes_.Seek(distance, origin); }
    bool RawIsEOF() override { return bytes_.IsEOF(); }
    int32_t RawClose() override;

private:
    BMemoryFileBytes bytes_;
};
