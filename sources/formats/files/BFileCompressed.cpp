#include "formats/files/BFileCompressed.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>

struct BFileCompressed::Streams {
    z_stream deflate{};
    z_stream inflate{};
    bool deflateReady = false;
    bool inflateReady = false;
    uint8_t input[kChunkSize];
    uint8_t output[kChunkSize];
};

BFileCompressed::BFileCompressed() = default;

BFileCompressed::~BFileCompressed()
{
    if (IsOpen()) BFileCompressed::Close();
    EndStreams();
}

void BFileCompressed::EndStreams()
{
    if (streams_ == nullptr) return;
    if (streams_->deflateReady) deflateEnd(&streams_->deflate);
    if (streams_->inflateReady) inflateEnd(&streams_->inflate);
    streams_.reset();
    pending_ = false;
}

bool BFileCompressed::InitStreams(bool write)
{
    EndStreams();
    streamEnd_ = false;
    dataError_ = false;
    outputMayRemain_ = false;
    writeMode_ = write;
    streams_.reset(new (std::nothrow) Streams);
    if (streams_ == nullptr) return false;
    streams_->deflateReady = deflateInit(&streams_->deflate, kCompressionLevel) == Z_OK;
    streams_->inflate.next_in = streams_->input;
    streams_->inflate.avail_in = 0;
    streams_->inflateReady = inflateInit(&streams_->inflate) == Z_OK;
    if (!streams_->deflateReady || !streams_->inflateReady) {
        EndStreams();
        return false;
    }
    return true;
}

void BFileCompressed::ResetStreams()
{
    streamEnd_ = false;
    dataError_ = false;
    outputMayRemain_ = false;
    pending_ = false;
    if (streams_ == nullptr) return;
    deflateReset(&streams_->deflate);
    inflateReset(&streams_->inflate);
    streams_->inflate.next_in = streams_->input;
    streams_->inflate.avail_in = 0;
}

int32_t BFileCompressed::Open(const BPath& path, bool write, bool create, uint32_t typeCode, uint64_t* outSize,
                              uint64_t* outSize2)
{
    if (outSize != nullptr) *outSize = 0;
    if (outSize2 != nullptr) *outSize2 = 0;
    if (IsOpen()) return kFileAlreadyOpen;
    if (!InitStreams(write)) return kFileSystemFailure;
    const int32_t result = BFile::Open(path, write, create, typeCode, outSize, outSize2);
    if (result != kFileOK) EndStreams();
    return result;
}

uint64_t BFileCompressed::Tell()
{
    const uint64_t raw = RawTell();
    if (raw == kInvalidPosition || streams_ == nullptr) return raw;
    const uint64_t buffered = streams_->inflate.avail_in;
    return raw >= buffered ? raw - buffered : raw;
}

int32_t BFileCompressed::Seek(int64_t distance, uint8_t origin)
{
    if (!IsOpen() || origin > kFileSeekEnd) return kFileSeekFailed;
    // A relative seek counts from the bytes the decompressor has taken.
    const uint64_t current = Tell();
    if (current == kInvalidPosition) return kFileSeekFailed;
    // The end is known only once a pending stream is written out.
    if (origin == kFileSeekEnd) FinishStream();
    const uint64_t size = GetSize();
    const uint64_t base = origin == kFileSeekBegin ? 0 : (origin == kFileSeekCurrent ? current : size);
    // The target is checked before the streams restart, without overflow for any
    // distance, so that a refused seek leaves the position as it was.
    uint64_t target;
    if (distance < 0) {
        const uint64_t back = static_cast<uint64_t>(-(distance + 1)) + 1;
        if (back > base) return kFileSeekFailed;
        target = base - back;
    } else {
        const uint64_t forward = static_cast<uint64_t>(distance);
        if (base > size || forward > size - base) return kFileSeekFailed;
        target = base + forward;
    }
    FinishStream();
    ResetStreams();
    return RawSeek(static_cast<int64_t>(target), kFileSeekBegin);
}

int32_t BFileCompressed::Close()
{
    if (!IsOpen()) return kFileSystemFailure;
    const bool finished = FinishStream();
    EndStreams();
    const int32_t result = RawClose();
    return finished ? result : kFileSystemFailure;
}

bool BFileCompressed::IsEOF()
{
    if (!IsOpen()) return true;
    if (writeMode_ || streams_ == nullptr) return RawIsEOF();
    if (streamEnd_ || dataError_) return true;
    return streams_->inflate.avail_in == 0 && !outputMayRemain_ && RawIsEOF();
}

uint64_t BFileCompressed::Read(void* buffer, uint64_t count)
{
    if (!IsOpen() || streams_ == nullptr || buffer == nullptr || count == 0) return 0;
    z_stream& stream = streams_->inflate;
    auto* destination = static_cast<uint8_t*>(buffer);
    uint64_t produced = 0;
    while (produced < count && !streamEnd_ && !dataError_) {
        if (stream.avail_in == 0) {
            stream.next_in = streams_->input;
            stream.avail_in = static_cast<uInt>(ReadRaw(streams_->input, kChunkSize));
        }
        const uInt want = static_cast<uInt>(std::min<uint64_t>(count - produced, UINT_MAX));
        stream.next_out = destination + produced;
        stream.avail_out = want;
        const int result = inflate(&stream, Z_NO_FLUSH);
        produced += want - stream.avail_out;
        outputMayRemain_ = stream.avail_out == 0;
        if (result == Z_STREAM_END) {
            streamEnd_ = true;
            outputMayRemain_ = false;
        } else if (result == Z_DATA_ERROR || result == Z_NEED_DICT || result == Z_MEM_ERROR ||
                   result == Z_STREAM_ERROR) {
            dataError_ = true;
        } else if (result != Z_OK) {
            break; // Z_BUF_ERROR: the stored bytes ran out
        }
    }
    return produced;
}

uint64_t BFileCompressed::Write(const void* buffer, uint64_t count)
{
    if (!IsOpen() || !writeMode_ || streams_ == nullptr || buffer == nullptr || count == 0) return 0;
    z_stream& stream = streams_->deflate;
    pending_ = true;
    const auto* source = static_cast<const uint8_t*>(buffer);
    uint64_t consumed = 0;
    while (consumed < count) {
        const uInt piece = static_cast<uInt>(std::min<uint64_t>(count - consumed, UINT_MAX));
        stream.next_in = const_cast<Bytef*>(source + consumed);
        stream.avail_in = piece;
        int result;
        do {
            stream.next_out = streams_->output;
            stream.avail_out = kChunkSize;
            result = deflate(&stream, Z_NO_FLUSH);
            const uint64_t bytes = kChunkSize - stream.avail_out;
            // Compressed bytes that do not reach the storage lose the stream.
            if (bytes > 0 && WriteRaw(streams_->output, bytes) != bytes) return 0;
        } while (result == Z_OK && stream.avail_out == 0);
        consumed += piece - stream.avail_in;
        if (result != Z_OK || stream.avail_in != 0) break;
    }
    stream.next_in = nullptr;
    stream.avail_in = 0;
    return consumed;
}

bool BFileCompressed::FinishStream()
{
    if (!pending_ || streams_ == nullptr) return true;
    pending_ = false;
    z_stream& stream = streams_->deflate;
    bool written = true;
    for (;;) {
        stream.next_out = streams_->output;
        stream.avail_out = kChunkSize;
        const int result = deflate(&stream, Z_FINISH);
        if (result != Z_OK && result != Z_STREAM_END) {
            written = false;
            break;
        }
        const uint64_t bytes = kChunkSize - stream.avail_out;
        if (bytes > 0 && WriteRaw(streams_->output, bytes) != bytes) written = false;
        if (result == Z_STREAM_END) break;
    }
    // Ready for a further stream (after a seek).
    deflateReset(&stream);
    return written;
}

uint64_t BFileCompressed::ReadRaw(void* buffer, uint64_t count)
{
    return BFile::Read(buffer, count);
}

uint64_t BFileCompressed::WriteRaw(const void* buffer, uint64_t count)
{
    if (count == 0) return 0;
    return BFile::Write(buffer, count);
}

BFileCompressedMem::~BFileCompressedMem()
{
    if (IsOpen()) BFileCompressedMem::Close();
    bytes_.Free();
}

int32_t BFileCompressedMem::Open(const BPath&, bool, bool, uint32_t, uint64_t* outSize, uint64_t* outSize2)
{
    if (outSize != nullptr) *outSize = 0;
    if (outSize2 != nullptr) *outSize2 = 0;
    return kFileNotSupported;
}

int32_t BFileCompressedMem::OpenMemory(const void* source, uint32_t length, bool write)
{
    if (!InitStreams(write)) return kFileSystemFailure;
    const int32_t result = bytes_.Open(source, length, write);
    if (result != kFileOK) EndStreams();
    return result;
}

int32_t BFileCompressedMem::RawClose()
{
    if (!bytes_.IsOpen()) return kFileSystemFailure;
    bytes_.Close();
    return kFileOK;
}
