#pragma once
// The data object behind the clipboard and drags: a table of (format, block)
// entries that answers requests for a format the way data objects of the
// system answer them (the results below carry their meanings and values).

#include "uia/ClipBoardFormat.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace OV::UIA {

enum DataObjectResult : int32_t {
    kDataOk = 0,
    kDataSameFormat = 0x00040130,                                // the canonical form is the request's
    kDataNotImplemented = static_cast<int32_t>(0x80004001),      //
    kDataFormatInvalid = static_cast<int32_t>(0x80040064),       // no such format, or another storage
    kDataTargetDeviceInvalid = static_cast<int32_t>(0x80040065), // only the screen is served
    kDataStorageInvalid = static_cast<int32_t>(0x80040069),      // present, in another storage kind
    kDataIndexInvalid = static_cast<int32_t>(0x80040068),        // only index -1 is served
    kDataAdviseNotSupported = static_cast<int32_t>(0x80040003),
};

inline constexpr uint32_t kAspectContent = 1;
inline constexpr uint32_t kStorageMemory = 1;
inline constexpr uint32_t kDirectionGet = 1;

struct FormatDescription {
    uint32_t format = 0;
    bool targetDevice = false; // a request for a device other than the screen
    uint32_t aspect = kAspectContent;
    int32_t index = -1;
    uint32_t storage = kStorageMemory; // bit set of storage kinds
};

struct StorageMedium {
    uint32_t storage = 0;
    std::shared_ptr<const MemoryBlock> block;
    // Kept alive as long as the medium: the data object for a handed-out copy.
    std::shared_ptr<const void> releaseOwner;
};

namespace DETAIL {

class DirectDataObject : public std::enable_shared_from_this<DirectDataObject> {
public:
    // An object holding the format's block, or none when it cannot be written.
    static std::shared_ptr<DirectDataObject> create(const ClipBoardFormat& format);
    static std::shared_ptr<DirectDataObject> create();

    DataObjectResult getData(const FormatDescription& format, StorageMedium& medium);
    DataObjectResult getDataHere(const FormatDescription&, StorageMedium&) { return kDataFormatInvalid; }
    DataObjectResult queryGetData(const FormatDescription& format) const;
    DataObjectResult getCanonicalFormatEtc(const FormatDescription* in, FormatDescription& out) const;
    DataObjectResult setData(const FormatDescription& format, StorageMedium medium, bool release);
    DataObjectResult enumFormatEtc(uint32_t direction, std::vector<FormatDescription>& formats) const;
    DataObjectResult dAdvise() const { return kDataAdviseNotSupported; }
    DataObjectResult dUnadvise() const { return kDataAdviseNotSupported; }
    DataObjectResult enumDAdvise() const { return kDataAdviseNotSupported; }

    size_t entryCount() const { return entries_.size(); }

private:
    DirectDataObject() = default;

    struct Entry {
        FormatDescription format;
        StorageMedium medium;
    };
    Entry* find(const FormatDescription& format);
    const Entry* find(const FormatDescription& format) const;

    std::vector<Entry> entries_;
};

} // namespace DETAIL

// Fills the format from a data object (the clipboard's or a drag's): present
// as a memory block, and accepted by the format.
bool readClipBoardFormat(DETAIL::DirectDataObject& data, ClipBoardFormat& format);

} // namespace OV::UIA
