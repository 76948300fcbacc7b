#pragma once
// The item tree of a sound container: every stored thing is an item with a
// class-level frame per class, an identifier and an ordered, keyed child list.
// Reading and writing walk the tree; statuses, never exceptions, report failure.

#include "gp/Stream.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace OV::SOUND {

inline constexpr uint32_t kDomain = 0x4F565344;    // the library's classes, "DSVO" in the file
inline constexpr uint32_t kItemTag = 0x6F767368;   // "hsvo" in the file
inline constexpr uint32_t kItemHeaderSize = 40;
inline constexpr uint32_t kHeaderEntrySize = 20;

enum TypeId : uint32_t {
    kTypeItem = 1,
    kTypeBank = 100,
    kTypePreset = 101,
    kTypeBankContainer = 102,
    kTypePresetContainer = 103,
    kTypeBinaryChunkItem = 104,
    kTypeOpaqueBlockItem = 106,
    kTypeSoundInfoItem = 108,
    kTypePresetChunkItem = 109,
    kTypeExternalFileReference = 110,
    kTypeResources = 111,
    kTypeAudioSampleItem = 112,
    kTypeInternalResourceReferenceItem = 113,
    kTypePictureItem = 114,
    kTypeSubtreeItem = 115,
    kTypeAppSpecific = 117,
    kTypeRepositoryRoot = 118,
    kTypeAutomationParameters = 120,
    kTypeControllerAssignments = 121,
    kTypeModule = 122,
    kTypeModuleBank = 123,
};

using Status = uint32_t;
enum : Status {
    kStatusOk = 0,
    kStatusDepthLimit = 1,   // success, children not read
    kStatusException = 2,
    kStatusWrongTag = 4,
    kStatusVersion = 6,
    kStatusMalformed = 8,
    kStatusFile = 9,
    kStatusNoItem = 11,
    kStatusNotLoaded = 12,
    kStatusExpand = 13,
    kStatusUnknownDeferred = 14,
};
inline bool isOk(Status status) { return status <= kStatusDepthLimit; }

using Uuid = std::array<uint8_t, 16>;
Uuid newRandomUuid();

struct ItemHeaderEntry {
    uint64_t size = 0;
    uint32_t domain = 0;
    uint32_t typeId = 0;
    uint32_t version = 1;
};
using HeaderEntries = std::vector<ItemHeaderEntry>;

struct ItemHeader {
    uint64_t itemSize = 0;
    uint32_t headerValueA = 1;
    uint32_t tag = kItemTag;
    uint32_t headerValueB = 1;
    uint32_t headerValueC = 0;
    Uuid uuid{};
};

class Item;
class PropertyList;
class SoundInfo;

struct DeferredItem {
    Item* item = nullptr;
    uint64_t position = 0;   // of the item's first header entry
    uint64_t levelsSize = 0; // first entry's size minus 20
    ItemHeader header;
    uint32_t depth = 0;
};
using DeferredMap = std::map<const Item*, DeferredItem>;

// Told of the items and children blocks a read or a write passes; every event is optional.
class ItemListener {
public:
    virtual ~ItemListener() = default;
    virtual void onItemBegin(const Item&) {}
    virtual void onChildrenBegin(const Item&) {}
    virtual void onChildrenEnd(const Item&) {}
    virtual void onItemEnd(const Item&) {}
};

// A write listener may also write the bytes of every binary chunk itself.
class WriteListener : public ItemListener {
public:
    virtual bool handlesChunks() const { return false; }
    virtual bool writeChunk(GP::Stream&) { return false; }
};

// A read listener may take the bytes of every binary chunk instead of the chunk.
class ReadListener : public ItemListener {
public:
    virtual bool takesChunks() const { return false; }
    // Consumes exactly `length` bytes of the stream.
    virtual bool readChunk(GP::Stream&, uint64_t /*length*/) { return false; }
};

class ReadContext {
public:
    ReadContext();
    // Borrows a map that belongs to someone else.
    explicit ReadContext(DeferredMap* borrowed);
    ReadContext(const ReadContext&) = delete;
    ReadContext& operator=(const ReadContext&) = delete;

    void setFilter(uint32_t typeId, uint32_t domain, uint32_t mode);
    bool admits(const Item& item) const;
    bool ownsDeferredItems() const { return owned_ != nullptr; }

    uint32_t filterMode = 0; // 0 all, 1 skip listed kinds, 2 only listed kinds
    std::set<std::pair<uint32_t, uint32_t>> filterKinds;
    uint32_t maxDepth = 0xFFFFFFFFu;
    uint32_t depth = 0;
    const ItemHeader* currentHeader = nullptr;
    ReadListener* readListener = nullptr;
    ItemListener* itemListener = nullptr;
    DeferredMap* deferredItems = nullptr;

    // Guards against hostile input, kept by the walkers: how deep item records
    // are nested right now (hidden subtrees included), where the record being
    // read ends, and how many bytes compressed subtrees have expanded to so far.
    uint32_t nesting = 0;
    uint64_t recordEnd = UINT64_MAX;
    uint64_t expandedBytes = 0;

private:
    std::unique_ptr<DeferredMap> owned_;
};

class WriteContext {
public:
    uint32_t depth = 0;
    WriteListener* writeListener = nullptr;
    ItemListener* itemListener = nullptr;
};

// Item records nest no deeper than this: a file cannot drive the reader's recursion off the stack.
inline constexpr uint32_t kMaxNesting = 256;
// Compressed subtrees of one read expand to no more than this in total.
inline constexpr uint64_t kMaxExpandedBytes = 0x10000000;

// Remembers where a u64 size placeholder stands and patches it when it goes
// out of scope, on every exit path. The size counts the size field itself when
// includeOwnSize is set, else only the bytes after it.
class StreamSizePatcher {
public:
    StreamSizePatcher(GP::Stream& stream, bool includeOwnSize);
    StreamSizePatcher(const StreamSizePatcher&) = delete;
    StreamSizePatcher& operator=(const StreamSizePatcher&) = delete;
    virtual ~StreamSizePatcher();

protected:
    GP::Stream& stream_;
    int64_t start_;
    bool includeOwnSize_;
};

// Writes one class level's header entry with a zero size and patches it.
class ItemFrameWriter : public StreamSizePatcher {
public:
    ItemFrameWriter(GP::Stream& stream, uint32_t domain, uint32_t typeId);
};

// The frame of class T's level; the typed form of the writer, nothing more.
template <class T>
class ItemFrameWriterT : public ItemFrameWriter {
public:
    explicit ItemFrameWriterT(GP::Stream& stream, uint32_t domain = kDomain) : ItemFrameWriter(stream, domain, T::kType)
    {
    }
};

// Writes the item header and patches its item size.
class ItemHeaderWriter : public StreamSizePatcher {
public:
    ItemHeaderWriter(GP::Stream& stream, const Uuid& uuid);
};

// The keyed child list; it owns its children and keeps insertion order.
class Container {
public:
    Container() = default;
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;
    virtual ~Container();

    bool insertChild(int32_t key, Item* child);
    bool removeChild(const Item* child);
    void clear();
    size_t size() const { return entries_.size(); }
    Item* at(size_t index) const { return index < entries_.size() ? entries_[index].second : nullptr; }
    int32_t keyAt(size_t index) const { return entries_[index].first; }
    Item* find(int32_t key) const;
    bool hasKey(int32_t key) const { return find(key) != nullptr; }

    Status read(GP::Stream& stream, ReadContext& context);

private:
    std::vector<std::pair<int32_t, Item*>> entries_;
};

class Item {
public:
    static constexpr uint32_t kType = kTypeItem;
    static constexpr uint32_t kFlagNotLoaded = 1;

    Item();
    // Copies flags, children (cloned under the same keys) but takes a fresh identifier.
    Item(const Item& other);
    Item& operator=(const Item&) = delete;

    virtual uint32_t getDomain() const { return kDomain; }
    virtual uint32_t getTypeId() const { return kTypeItem; }
    virtual std::string getItemName() const { return "Item"; }
    virtual bool isKindOf(uint32_t typeId, uint32_t domain) const { return typeId == kTypeItem && domain == kDomain; }
    virtual Item* clone() const { return new Item(*this); }
    virtual void getProperties(PropertyList&) const {}
    virtual void setProperties(const PropertyList&) {}
    virtual bool addChild(Item* child);
    virtual uint32_t getChildCount() const { return uint32_t(children_->size()); }
    // An attached item leaves its parent's list first, so the list never holds a dead entry.
    virtual ~Item();

    // One class level each; a class calls its base's write/read directly.
    virtual Status write(GP::Stream& stream, WriteContext& context) const;
    virtual Status read(GP::Stream& stream, ReadContext& context);

    // Around each item and its children block; the base tells the context's listeners.
    virtual void onWriteBegin(GP::Stream& stream, WriteContext& context) const;
    virtual void onWriteEnd(GP::Stream& stream, WriteContext& context) const;
    virtual void onReadBegin(GP::Stream& stream, ReadContext& context);
    virtual void onReadEnd(GP::Stream& stream, ReadContext& context);
    virtual void onWriteChildrenBegin(GP::Stream& stream, WriteContext& context) const;
    virtual void onWriteChildrenEnd(GP::Stream& stream, WriteContext& context) const;
    virtual void onReadChildrenBegin(GP::Stream& stream, ReadContext& context);
    virtual void onReadChildrenEnd(GP::Stream& stream, ReadContext& context);

    Item* getParent() const { return parent_; }
    Item* getChildAt(uint32_t index) const { return children_->at(index); }
    Item* findChild(int32_t key) const { return children_->find(key); }
    int32_t getChildKey(const Item* child) const;
    int32_t nextFreeKey(int32_t start) const;
    bool moveTo(Item* newParent);
    Item* createChild(uint32_t typeId, uint32_t domain);
    Item* createChildAt(uint32_t typeId, uint32_t domain, int32_t key);
    // Inserts under the key without a kind check; false when the key is taken.
    bool insertChildAt(int32_t key, Item* child);

    // The sound information of the child at key 0 when it is loaded (presets and modules keep it there).
    SoundInfo* getSoundInfo() const;

    const Uuid& getUuid() const { return uuid_; }
    void setUuid(const Uuid& uuid) { uuid_ = uuid; }
    bool isLoaded() const { return (flags_ & kFlagNotLoaded) == 0; }
    uint32_t flags() const { return flags_; }
    void setFlags(uint32_t flags) { flags_ = flags; }

    Container& children() { return *children_; }
    const Container& children() const { return *children_; }
    void setParent(Item* parent) { parent_ = parent; }

    // Breadth-first search of the first item of a kind below this one (itself
    // excluded); hidden subtrees are searched too.
    Item* findFirstOfKind(uint32_t typeId, uint32_t domain) const;
    // The root of a subtree kept out of the child list, if the class has one.
    virtual const Item* hiddenRoot() const { return nullptr; }

    // Bytes left to read, or a huge number when the storage cannot tell.
    static uint64_t remainingBytesOf(GP::Stream& stream);
    // Reads and discards one header entry, giving its size.
    static uint64_t readEntrySize(GP::Stream& stream);

protected:

    Item* parent_ = nullptr;
    std::unique_ptr<Container> children_;
    uint32_t flags_ = 0;
    Uuid uuid_;
};

// The whole record of an item: header, levels, children block. The size
// patches are done on every path.
Status writeItem(const Item& item, GP::Stream& stream, WriteContext& context);
Status writeChildren(const Item& item, GP::Stream& stream, WriteContext& context);
Status readItem(Item& item, GP::Stream& stream, ReadContext& context);
Status readChildren(Item& item, GP::Stream& stream, ReadContext& context);
// Loads an item whose payload a filtered read skipped, then its children down to `levels` (-1 all).
Status readDeferred(Item& item, GP::Stream& stream, ReadContext& context, int32_t levels);

// Bytes left in the record being read: the stream's, cut at the record's end.
uint64_t bytesLeft(GP::Stream& stream, const ReadContext& context);
// Reads n bytes after checking that the record still holds them.
bool readCheckedBlock(GP::Stream& stream, const ReadContext& context, std::vector<uint8_t>& bytes, uint64_t n);
void writeUuid(const Uuid& uuid, GP::Stream& stream);
Uuid readUuid(GP::Stream& stream);
bool readItemHeader(GP::Stream& stream, ItemHeader& header);
// The header entries of the item at the position; the position is unchanged.
HeaderEntries peekHeaderEntries(GP::Stream& stream);
// True when an item header with the right tag starts at the position (left unchanged).
bool isItemStream(GP::Stream& stream);

} // namespace OV::SOUND
