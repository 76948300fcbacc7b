#include "gp/ZLibStorage.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace OV::GP {

struct ZLibStorage::InflateState {
    z_stream stream{};
    uint8_t input[kBufferSize];
    bool ended = false; // the end of the compressed data was reached
};

struct ZLibStorage::DeflateState {
    z_stream stream{};
    uint8_t output[kBufferSize];
    bool finished = false;
};

namespace {

constexpr uint64_t kMaxZlibCount = std::numeric_limits<uInt>::max();

} // namespace

ZLibStorage::ZLibStorage() = default;

ZLibStorage::~ZLibStorage()
{
    release();
}

bool ZLibStorage::open(IStorage* inner, int32_t mode, int32_t level, uint64_t expectedSize)
{
    release();
    if (inner == nullptr || (mode & kModeUpdate) == 0) return false;
    if ((mode & kModeRead) != 0) {
        auto state = std::make_unique<InflateState>();
        if (inflateInit(&state->stream) != Z_OK) return false;
        inflate_ = std::move(state);
    }
    if ((mode & kModeWrite) != 0) {
        auto state = std::make_unique<DeflateState>();
        if (deflateInit(&state->stream, level) != Z_OK) {
            release();
            return false;
        }
        deflate_ = std::move(state);
    }
    inner_ = inner;
    level_ = level;
    expectedSize_ = expectedSize;
    position_ = 0;
    startPosition_ = inner->tellImpl();
    inflatePending_ = false;
    deflatePending_ = false;
    mode_ = mode;
    state_ = kStateGood;
    return true;
}

void ZLibStorage::finishPending()
{
    // Reading needs no ending: forward skips go on inflating where reading stopped.
    inflatePending_ = false;
    if (deflatePending_ && isUsable()) write(nullptr, 0);
    deflatePending_ = false;
}

void ZLibStorage::release()
{
    finishPending();
    if (inflate_) inflateEnd(&inflate_->stream);
    if (deflate_) deflateEnd(&deflate_->stream);
    inflate_.reset();
    deflate_.reset();
    inner_ = nullptr;
    expectedSize_ = 0;
    position_ = 0;
    startPosition_ = 0;
    mode_ = kModeNone;
    state_ = kStateClosed;
}

uint64_t ZLibStorage::read(void* destination, uint64_t length)
{
    if (!isUsable() || inner_ == nullptr) return 0;
    if (!inflate_) {
        state_ = kStateError;
        return 0;
    }
    if (length == 0) return 0;
    z_stream& z = inflate_->stream;
    const bool whole = expectedSize_ != 0 && position_ == 0 && length == expectedSize_ && length <= kMaxZlibCount;
    const int flush = whole ? Z_FINISH : Z_NO_FLUSH;
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint64_t produced = 0;
    while (produced < length && !inflate_->ended) {
        if (z.avail_in == 0) {
            uint64_t ask = kBufferSize;
            // Never ask the inner storage for more than it holds: a short read would
            // put it (a chunk window, say) into its error state.
            const int64_t left = inner_->remaining();
            if (left >= 0) ask = std::min<uint64_t>(ask, static_cast<uint64_t>(left));
            const uint64_t got = ask == 0 ? 0 : inner_->read(inflate_->input, ask);
            z.next_in = inflate_->input;
            z.avail_in = static_cast<uInt>(got);
            if (got == 0) {
                // The compressed data ends before the stream does.
                state_ = kStateError;
                break;
            }
        }
        const uint64_t room = std::min(length - produced, kMaxZlibCount);
        z.next_out = out + produced;
        z.avail_out = static_cast<uInt>(room);
        const int result = inflate(&z, flush);
        produced += room - z.avail_out;
        if (result == Z_STREAM_END) {
            inflate_->ended = true;
            inflatePending_ = false;
            break;
        }
        if (result == Z_OK) {
            inflatePending_ = true;
            continue;
        }
        if (result == Z_BUF_ERROR && z.avail_out != 0) continue; // needs more input
        state_ = kStateError;
        return 0;
    }
    position_ += produced;
    if (produced < length) {
        state_ = kStateError;
    } else if (inflate_->ended || (expectedSize_ != 0 && position_ == expectedSize_)) {
        state_ = kStateEnd;
    }
    return produced;
}

uint64_t ZLibStorage::write(const void* source, uint64_t length)
{
    if (!isUsable() || inner_ == nullptr) return 0;
    if (!deflate_ || deflate_->finished) {
        state_ = kStateError;
        return 0;
    }
    if (source != nullptr && length == 0) return 0;
    z_stream& z = deflate_->stream;
    const bool finish = length == 0;
    const uint8_t* in = static_cast<const uint8_t*>(source);
    uint64_t consumed = 0;
    for (;;) {
        if (!finish && z.avail_in == 0) {
            if (consumed == length) break;
            const uint64_t piece = std::min(length - consumed, kMaxZlibCount);
            z.next_in = const_cast<Bytef*>(in + consumed);
            z.avail_in = static_cast<uInt>(piece);
            consumed += piece;
        }
        z.next_out = deflate_->output;
        z.avail_out = static_cast<uInt>(kBufferSize);
        const int result = deflate(&z, finish ? Z_FINISH : Z_NO_FLUSH);
        const bool fatal = result != Z_OK && result != Z_BUF_ERROR && !(finish && result == Z_STREAM_END);
        const uint64_t produced = kBufferSize - z.avail_out;
        if (fatal || (produced != 0 && inner_->write(deflate_->output, produced) != produced)) {
            state_ = kStateError;
            z.avail_in = 0;
            return 0;
        }
        if (finish) {
            if (result == Z_STREAM_END) break;
        } else if (z.avail_out != 0 && z.avail_in == 0 && consumed == length) {
            break; // all input taken and nothing more waiting in the output
        }
    }
    if (finish) {
        deflate_->finished = true;
        deflatePending_ = false;
        return 0;
    }
    position_ += length;
    deflatePending_ = true;
    return length;
}

int64_t ZLibStorage::tellImpl()
{
    return state_ == kStateClosed ? -1 : static_cast<int64_t>(position_);
}

int64_t ZLibStorage::remaining()
{
    if (state_ == kStateClosed || !inflate_ || expectedSize_ == 0) return -1;
    return position_ >= expectedSize_ ? 0 : static_cast<int64_t>(expectedSize_ - position_);
}

void ZLibStorage::rewind()
{
    if (!inflate_ || inner_ == nullptr || startPosition_ < 0) {
        if (state_ != kStateClosed) state_ = kStateError;
        return;
    }
    z_stream& z = inflate_->stream;
    inflateReset(&z);
    z.next_in = inflate_->input;
    z.avail_in = 0;
    z.next_out = nullptr;
    z.avail_out = 0;
    inflate_->ended = false;
    inflatePending_ = false;
    inner_->seekImpl(startPosition_, kSeekBegin);
    position_ = 0;
    state_ = inner_->isUsable() ? kStateGood : kStateError;
}

void ZLibStorage::seekImpl(int64_t offset, int32_t origin)
{
    if (state_ == kStateClosed || inner_ == nullptr) return;
    finishPending();
    if (origin == kSeekCurrent && !isUsable()) return;
    const int64_t current = static_cast<int64_t>(position_);
    int64_t target = current;
    switch (origin) {
    case kSeekBegin: target = offset; break;
    case kSeekCurrent:
        if (__builtin_add_overflow(current, offset, &target)) target = -1;
        break;
    case kSeekEnd: state_ = kStateError; return;
    default: break;
    }
    if (target < 0) {
        state_ = kStateError;
        return;
    }
    if (!inflate_) {
        // Without an inflate stream nothing can be read forward or again.
        if (target != current) state_ = kStateError;
        return;
    }
    if (target < current || !isUsable()) rewind();
    // The scratch is this storage's own: storages skipping on different threads never share it.
    if (!skipScratch_) skipScratch_ = std::make_unique<uint8_t[]>(kSkipPiece);
    uint8_t* scratch = skipScratch_.get();
    while (isUsable() && position_ < static_cast<uint64_t>(target)) {
        const uint64_t piece = std::min<uint64_t>(kSkipPiece, static_cast<uint64_t>(target) - position_);
        if (read(scratch, piece) != piece) {
            state_ = kStateError;
            return;
        }
    }
    if (isUsable() && position_ != static_cast<uint64_t>(target)) state_ = kStateError;
}

} // namespace OV::GP
