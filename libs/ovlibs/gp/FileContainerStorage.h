#pragma once
// A file container opened as one storage over all its part files: finds contents
// by name, id or subpath ("<name", "<<id>"), appends lists of contents as a new
// table of contents, extracts a content to a file, and reads and writes the
// metadata payload and the container name.

#include "gp/FileContainerParser.h"
#include "gp/FileStorage.h"
#include "gp/MultiPartStorage.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace OV::GP {

class FilePath;

// Told whenever the percent or the phase of a long operation changes; it reads
// both from the storage.
class FileContainerProgressListener {
public:
    virtual ~FileContainerProgressListener() = default;
    virtual void progressChanged(uint32_t listenerId) = 0;
};

// One content to append: its bytes come from a file or from memory.
struct FileContainerContentSource {
    std::string name;
    uint32_t callerId = 0; // only for diagnostics
    uint32_t revision = 0;
    uint64_t userValue1 = 0;
    uint64_t userValue2 = 0;
    uint64_t size = 0;
    std::u16string sourcePath;
    bool fromFile = false;
    const void* data = nullptr;
};

class FileContainerStorage : public MultiPartStorage<FileStorage>, public FileContainerParser {
public:
    enum Phase : int32_t {
        kPhaseIdle = 0,
        kPhaseRunning = 1,
        kPhaseDone = 2,
        kPhaseNothingToDo = 4,
        kPhaseFailed = 5,
    };
    enum MetadataFlag : uint32_t {
        kHasPayloadBlock = 1,
        kHasPartInfoBlock = 2,
        kHasOtherBlock = 4,
    };

    FileContainerStorage();
    ~FileContainerStorage() override;

    bool isGood() const override { return !stem_.empty(); }
    uint64_t read(void* destination, uint64_t length) override;
    uint64_t write(const void* source, uint64_t length) override;
    void seekImpl(int64_t offset, int32_t origin) override;

    bool openPart(int32_t index) override;
    void closeAll() override;
    void flushPart() override;
    bool locatePart(uint64_t position, int32_t& partIndex, uint64_t& partStart) override;
    uint64_t partSize(int32_t index) override;

    bool scanTocs() override;
    bool findContentById(uint32_t id, int32_t revision, FileContainerContentInfo& out) override;
    bool findContentByName(const std::string& name, int32_t revision, FileContainerContentInfo& out) override;
    bool openContentById(uint32_t id, int32_t revision, FileContainerLocation& out) override;
    bool openContentByName(const std::string& name, int32_t revision, FileContainerLocation& out) override;

    // mode 1 read, 2 write (replaces the file), 3 update; reserved is unused.
    bool open(const std::u16string& path, const std::string& subpath, int32_t mode, int64_t reserved,
              int64_t maxPartSize);
    bool openPath(const FilePath& path, int32_t mode, int64_t reserved, int64_t maxPartSize);

    uint64_t readLarge(void* destination, uint64_t length);
    uint64_t writeLarge(const void* source, uint64_t length);
    std::string partFileName(int32_t index) const;
    std::u16string partPath(int32_t index) const;
    virtual bool locateContent(const FileContainerContentInfo& content, FileContainerLocation& out);

    // The newest revision of every content name, in the order the tables
    // first name them; false when a table cannot be read.
    bool listContents(std::vector<FileContainerContentInfo>& out);

    bool openContent(const std::string& name, int32_t revision = kAnyRevision);
    bool openContentFromSubpath(const std::string& subpath, int32_t revision = kAnyRevision);
    bool closeContent();
    // The ids given to the contents in list order; empty on failure (the file is
    // then as it was before the call).
    std::vector<uint32_t> appendContentList(const std::vector<FileContainerContentSource>& list, bool withIdMap,
                                            bool closeOpenedContent);
    // Writes the opened content to folder/fileName (or the container's folder,
    // the content's own name); names that would leave the folder are refused.
    bool extractContent(const std::u16string& folder, std::u16string& writtenPath, const std::u16string& fileName);
    // The same with the folder as a path; writtenPath may be null.
    bool extractContent(const FilePath& folder, FilePath* writtenPath, const std::u16string& fileName);

    bool readMetadata(std::vector<uint8_t>& out, bool force);
    // At the start of the file, or (unforced, with a content opened) over the
    // payload block at the start of that content, which must have the same length.
    bool writeMetadata(const std::vector<uint8_t>& bytes, bool force);
    const std::string& containerName();
    // At most 32 UTF-16 units; longer names are refused.
    bool setContainerName(const std::string& name);

    // The innermost opened content, or null.
    const FileContainerContentInfo* openedContent() const;
    const std::string& currentSubpath() const { return currentSubpath_; }
    const std::string& folder() const { return folder_; }
    const std::string& stem() const { return stem_; }
    const std::string& extension() const { return extension_; }
    void setNamesFromPath(const std::u16string& path);
    uint32_t partInfoValue() const { return partInfoValue_; }
    uint32_t metadataFlags() const { return metadataFlags_; }
    uint64_t sizeAtOpen() const { return totalSizeAtOpen_; }
    uint32_t highestId() const { return highestId_; }

    int32_t progressPercent() const { return percent_; }
    int32_t progressPhase() const { return phase_; }
    void setProgressListener(std::unique_ptr<FileContainerProgressListener> listener, uint32_t listenerId);
    int32_t partLockKind() const { return partLockKind_; }
    void setPartLockKind(int32_t lockKind) { partLockKind_ = lockKind; }

private:
    // Keeps part-information writes back while bytes move between parts.
    struct HeaderDeferral {
        explicit HeaderDeferral(FileContainerStorage& storage) : storage_(storage) { ++storage_.headerDeferDepth_; }
        ~HeaderDeferral() { --storage_.headerDeferDepth_; }
        HeaderDeferral(const HeaderDeferral&) = delete;
        HeaderDeferral& operator=(const HeaderDeferral&) = delete;
        FileContainerStorage& storage_;
    };
    // What an append restores when it fails half-way.
    struct AppendRollback {
        uint64_t tocPosition = 0;
        std::vector<uint64_t> partSizes; // one per part slot before the append
    };

    // Rewrites the part-information block (value -1 keeps the stored value) and,
    // with a name, the name of the payload blocks.
    bool writePartHeader(int64_t value, const std::string& name);
    // Re-reads the metadata blocks at the start of the file (payload lengths checked).
    bool scanHeaderBlocks();
    // writeMetadata at the opened content's start.
    bool writeContentMetadata(const std::vector<uint8_t>& bytes);
    // Writes the part-information block once no move between parts is under way.
    void settlePartHeader();
    bool integrityCheck();
    bool readBlockAt(uint64_t position, uint8_t* destination, size_t size);
    // Reads the following block's offset to size entry index of toc.
    bool readEntryWithSize(const FileContainerToc& toc, size_t blockSize, uint64_t index,
                           FileContainerFormat::TocEntry& entry, uint64_t& size);
    // The entry's descriptor with the part its data starts in, or -1 when no
    // part holds that position.
    FileContainerContentInfo describeContent(const FileContainerToc& toc, size_t blockSize,
                                             const FileContainerFormat::TocEntry& entry, uint64_t size);
    // The descriptor of a found content; without a part the storage is in error.
    bool fillContentInfo(const FileContainerToc& toc, size_t blockSize, const FileContainerFormat::TocEntry& entry,
                         uint64_t size, FileContainerContentInfo& out);
    bool findHighestId(uint32_t& highest);
    // Hands each consistent entry of every table to visit, in file order,
    // until visit answers false; false when a table cannot be read.
    bool forEachEntry(const std::function<bool(const FileContainerToc&, size_t blockSize,
                                               const FileContainerFormat::TocEntry&, uint64_t size)>& visit);
    bool attachChild(FileContainerParser& level, const FileContainerContentInfo& content, const std::string& label);
    bool copyFileContent(const FileContainerContentSource& content);
    // Cuts the parts to the given sizes and removes the parts beyond them.
    void cutParts(const std::vector<uint64_t>& keptSizes);
    // Cuts the logical bytes back to end, where the last whole table ends.
    bool cutDamagedTail(uint64_t end);
    void rollbackAppend(const AppendRollback& rollback);
    void flushAllParts();
    void setProgress(int32_t percent, int32_t phase);
    int64_t savePosition();
    void restorePosition(int64_t position);
    bool hasFileName() const { return !stem_.empty(); }
    std::string fileNameForDiagnostics() const;
    static void diagnostic(const std::string& text);

    std::string folder_;
    std::string stem_;
    std::string extension_;
    std::string currentSubpath_;
    uint32_t partInfoValue_ = 0;
    std::string containerName_;
    uint32_t metadataFlags_ = 0;
    uint64_t totalSizeAtOpen_ = 0;
    uint32_t highestId_ = 0;
    int32_t percent_ = 0;
    int32_t phase_ = kPhaseIdle;
    uint32_t listenerId_ = 0;
    std::unique_ptr<FileContainerProgressListener> listener_;
    int32_t partLockKind_ = kLockNone;

    // Positions of the stored metadata blocks and the end of the metadata area.
    std::vector<uint64_t> metadataPositions_;
    uint64_t metadataEnd_ = 0;
    // Part-information writes wait while a read, write or seek is moving between
    // parts; a part created meanwhile marks the block stale.
    int32_t headerDeferDepth_ = 0;
    std::vector<int64_t> partSizeCache_; // -1: not known
    bool partHeaderStale_ = false;
};

// Whether the file begins like a file container; collects its metadata blocks.
bool isFileContainer(const std::u16string& path, std::vector<FileContainerFormat::MetadataBlock>* metadataBlocks = nullptr);
bool isFileContainer(const FilePath& path, std::vector<FileContainerFormat::MetadataBlock>* metadataBlocks = nullptr);

} // namespace OV::GP
