#pragma once
// One sound container in memory: a root item (type 118) and the tree below it,
// loaded from and saved to a stream or a file path. Items whose payload a
// filtered load skipped are loaded later on demand.

#include "gp/FilePath.h"
#include "tslibs/ovsound/ItemIterator.h"
#include "tslibs/ovsound/LibraryItems.h"

#include <memory>

namespace OV::SOUND {

class Repository : public ItemAccessor {
public:
    Repository();
    Repository(const Repository&) = delete;
    Repository& operator=(const Repository&) = delete;
    ~Repository() override;

    virtual Status save(GP::Stream& stream, WriteContext& context);
    virtual Status save(GP::FilePath path, WriteContext& context);
    virtual Status save(GP::Stream& stream);
    virtual Status save(const GP::FilePath& path);
    virtual Status unsupportedA() { return kStatusMalformed; }
    virtual Status unsupportedB() { return kStatusMalformed; }
    virtual Status load(GP::Stream& stream, ReadContext& context);
    virtual Status load(const GP::FilePath& path, ReadContext& context);
    virtual Status load(GP::Stream& stream);
    virtual Status load(const GP::FilePath& path);
    // Loads a skipped item (and its subtree down to depth, -1 all); true on success.
    virtual bool loadDeferred(const HItem& item, GP::Stream& stream, ReadContext& context, int32_t depth);
    virtual bool loadDeferred(const HItem& item, GP::Stream& stream, const DeferredMap& deferred, int32_t depth);
    virtual bool loadDeferred(const HItem& item, const GP::FilePath& path, ReadContext& context, int32_t depth);
    virtual bool loadDeferred(const HItem& item, const GP::FilePath& path, const DeferredMap& deferred, int32_t depth);

    // ---- the hold on the root ----
    // The root counts the repository's reference while the repository lives;
    // the tree goes with the last reference.
    HItem getRoot() const { return HItem(root_.get()); }
    // The root's repository type, 0 while its payload is not loaded.
    uint32_t getRepositoryType() const;
    // The file of the repository the root refers to; false when there is none or it cannot be resolved.
    bool getReferencedRepository(GP::FilePath& out) const;
    // ---- end of the hold on the root ----

    // The first preset chunk below the root (hidden subtrees included), or null.
    PresetChunk* getPresetChunkData() const;

    // Whole files up to this size are read into memory and parsed from there.
    static constexpr uint64_t kInMemoryLimit = 0x10000000;

private:
    std::unique_ptr<RepositoryRoot> root_;
};

} // namespace OV::SOUND
