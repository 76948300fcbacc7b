#pragma once
// A fixed array of N optional parameter blocks (effect slots, internal
// modulators, external sources). Present blocks live in pool memory, 64-byte
// aligned, and go back to the same pool when freed.
//
// T provides: kArrayChunkId; static T* ResetSlot(T** slots, int32_t index,
// BPoolMem* pool); static bool IsPresentInArray(const T&).

#include "engine/parblocks/BParBlockMemory.h"
#include "formats/serialization/BSerError.h"
#include "formats/serialization/BSerializable.h"
#include "formats/serialization/PatchStreamContext.h"
#include "formats/serialization/SerializeChunks.h"
#include "formats/serialization/SerializeFields.h"
#include "gp/Stream.h"
#include "memory/SampleMemory.h"

#include <cstdint>
#include <new>
#include <utility>

class BPoolMem;

template <class T, int32_t N>
class BParameterArraySer : public SER::BSerializable
{
public:
    static constexpr uint16_t kVersion = 18;
    static constexpr int32_t kCount = N;

    // Blocks come from the process-wide engine pool, or from the heap while
    // that pool does not exist.
    BParameterArraySer() : BParameterArraySer(GetGlobalEnginePool()) {}
    explicit BParameterArraySer(BPoolMem* pool) : pool_(pool) {}
    BParameterArraySer(const BParameterArraySer&) = delete;
    BParameterArraySer& operator=(const BParameterArraySer&) = delete;
    ~BParameterArraySer() override { Clear(); }

    uint16_t GetChunkId() const override { return T::kArrayChunkId; }
    uint16_t GetVersion() const override { return kVersion; }

    // Per place: a presence byte, in version 17 presets an unused i32, then
    // the block as a chunk. A present place is read into a fresh default
    // block; the read blocks take over every place (an absent one is emptied)
    // only when the whole array was read, so a failed read changes nothing.
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override
    {
        if (version > kVersion)
            throw SER::BUnknownVersion();
        const bool presetPadding = version == 17 && context != nullptr && context->presetFlag;
        T* staged[N] = {};
        try {
            for (int32_t i = 0; i < N; ++i) {
                const bool present = stream.readUInt8() != 0;
                if (presetPadding)
                    (void)stream.readInt32();
                SER::CheckRead(stream);
                if (!present)
                    continue;
                T* block = T::ResetSlot(staged, i, pool_);
                if (block == nullptr)
                    throw std::bad_alloc();
                SER::ReadChunk(stream, *block, context);
            }
        } catch (...) {
            for (T*& block : staged)
                parblocks::DestroyBlock(block, pool_);
            throw;
        }
        for (int32_t i = 0; i < N; ++i) {
            std::swap(elements_[i], staged[i]);
            parblocks::DestroyBlock(staged[i], pool_);
        }
    }
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override
    {
        for (int32_t i = 0; i < N; ++i) {
            const bool present = IsPresent(i);
            stream.writeUInt8(present ? 1 : 0);
            if (present)
                SER::WriteChunk(stream, *elements_[i], context);
        }
    }

    // Null for an empty place or an index outside 0..N-1.
    T* Get(int32_t index) const { return IsValidIndex(index) ? elements_[index] : nullptr; }
    T* operator[](int32_t index) const { return Get(index); }

    // Makes sure the place holds a block and resets it; null (place left
    // empty) when no memory can be had or the index is outside 0..N-1.
    T* ResetSlot(int32_t index)
    {
        if (!IsValidIndex(index))
            return nullptr;
        return T::ResetSlot(elements_, index, pool_);
    }

    // Destroys the block of a place and returns its memory.
    void Free(int32_t index)
    {
        if (IsValidIndex(index))
            parblocks::DestroyBlock(elements_[index], pool_);
    }

    void Clear()
    {
        for (int32_t i = 0; i < N; ++i)
            parblocks::DestroyBlock(elements_[i], pool_);
    }

    // Whether the place is written as present: it holds a block that counts
    // as present (an effect slot only with an effect in it).
    bool IsPresent(int32_t index) const
    {
        const T* block = Get(index);
        return block != nullptr && T::IsPresentInArray(*block);
    }

    BPoolMem* GetPool() const { return pool_; }
    T** Data() { return elements_; }

    static constexpr bool IsValidIndex(int32_t index) { return index >= 0 && index < N; }

private:
    BPoolMem* pool_;
    T* elements_[N] = {};
};
