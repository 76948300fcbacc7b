#pragma once
// Random-access byte source or sink. Nothing throws (except out-of-memory while a
// memory buffer grows): every failure shows in the returned count and the state.

#include <cstdint>

namespace OV::GP {

enum StorageMode : int32_t { kModeNone = 0, kModeRead = 1, kModeWrite = 2, kModeUpdate = 3 };
enum StorageState : int32_t { kStateClosed = 0, kStateGood = 1, kStateEnd = 2, kStateError = 3 };
enum SeekOrigin : int32_t { kSeekBegin = 0, kSeekCurrent = 1, kSeekEnd = 2 };

class IStorage {
public:
    IStorage() = default;
    IStorage(const IStorage&) = delete;
    IStorage& operator=(const IStorage&) = delete;
    virtual ~IStorage() = default;

    // True when the storage is open (state not 0); some kinds answer otherwise.
    virtual bool isGood() const { return state_ != kStateClosed; }
    virtual uint64_t read(void* destination, uint64_t length) = 0;
    virtual uint64_t write(const void* source, uint64_t length) = 0;
    // Positions stay 64-bit here too, so nothing past 2 GiB is silently truncated.
    virtual int64_t tell() { return tellImpl(); }
    virtual int64_t tellImpl() = 0;
    // Short-offset form kept for callers that move by small amounts.
    virtual void seek(int32_t offset, int32_t origin) { seekImpl(offset, origin); }
    virtual void seekImpl(int64_t offset, int32_t origin) = 0;

    // Bytes from the position to the end, or -1 when this storage cannot tell.
    // Lets readers check a count taken from the data before allocating for it.
    virtual int64_t remaining() { return -1; }

    int32_t mode() const { return mode_; }
    int32_t state() const { return state_; }
    // State 1 or 2: reads, writes and relative seeks are allowed.
    bool isUsable() const { return state_ == kStateGood || state_ == kStateEnd; }
    // A reader found the data inconsistent (a count past the end): state 3 on an open storage.
    void setErrorState()
    {
        if (state_ != kStateClosed) state_ = kStateError;
    }

protected:
    int32_t mode_ = kModeNone;
    int32_t state_ = kStateClosed;
};

} // namespace OV::GP
