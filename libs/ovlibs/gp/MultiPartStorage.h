#pragma once
// One logical storage made of numbered part files laid end to end. The file
// container derives from it and supplies openPart and locatePart.

#include "gp/FileStorage.h"
#include "gp/IStorage.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace OV::GP {

template <class Part>
class MultiPartStorage : public IStorage {
public:
    static constexpr int64_t kUnlimited = std::numeric_limits<int64_t>::max();

    MultiPartStorage() = default;
    ~MultiPartStorage() override;

    bool isGood() const override { return !parts_.empty(); }
    uint64_t read(void* destination, uint64_t length) override;
    uint64_t write(const void* source, uint64_t length) override;
    int64_t tellImpl() override;
    void seekImpl(int64_t offset, int32_t origin) override;
    int64_t remaining() override;

    virtual bool openPart(int32_t index) = 0;
    virtual void closePart(int32_t index);
    virtual void closeAll();
    virtual void flushPart() {}
    virtual uint64_t totalSize();
    int64_t limit1() const { return limit1_; }
    void setLimit1(int64_t value) { limit1_ = value; }
    int64_t maxPartSize() const { return maxPartSize_; }
    void setMaxPartSize(int64_t value) { maxPartSize_ = value; }
    int64_t limit2() const { return limit2_; }
    void setLimit2(int64_t value) { limit2_ = value; }
    virtual bool locatePart(uint64_t position, int32_t& partIndex, uint64_t& partStart) = 0;
    // How many bytes part index may hold: its real size unless it is the last one.
    virtual uint64_t partCapacity(int32_t index);
    virtual uint64_t partSize(int32_t index);
    uint64_t sizeBefore(int32_t index); // sum of partSize of every index below

    // Makes part index current, opening it (or, with the write bit, creating it).
    bool selectPart(int32_t index);

    int32_t currentPart() const { return current_; }
    size_t partCount() const { return parts_.size(); }

protected:
    bool hasWriteBit() const { return (mode_ & kModeWrite) != 0; }
    Part* part(int32_t index) const;
    // Stores an opened part into its slot, growing the list.
    void setPart(int32_t index, std::unique_ptr<Part> part);
    void growPartList(size_t count);
    void markSizesDirty() { flags_ |= kSizesDirty; }

    static constexpr uint32_t kSizesDirty = 1;

    std::vector<std::unique_ptr<Part>> parts_;
    int64_t limit1_ = kUnlimited;
    int64_t limit2_ = kUnlimited;
    int64_t maxPartSize_ = kUnlimited;
    int64_t base_ = 0;     // sum of the sizes of the parts before the current one
    int32_t current_ = -1; // -1: none
    uint32_t flags_ = 0;
};

extern template class MultiPartStorage<FileStorage>;

} // namespace OV::GP
