#pragma once
// Walks the tables of contents of a file container and holds the content found
// last. The parser inside FileContainerStorage searches the whole file; a plain
// parser stands for one opened content and answers every lookup with false.

#include "gp/FileContainerFormat.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace OV::GP {

class FileContainerStorage;
class IStorage;

struct FileContainerToc {
    uint64_t position = 0; // T: where the header block starts
    uint64_t count = 0;    // N entries
    uint64_t dataSize = 0; // D
    bool hasIdMap = false;
    std::vector<FileContainerFormat::IdMapRecord> idMap; // stored order, ascending ids
    int32_t version = 1;
};

// What a lookup found: one content of the container.
struct FileContainerContentInfo {
    std::string name;
    uint32_t id = 0;
    uint32_t revision = 0;
    uint64_t userValue1 = 0;
    uint64_t userValue2 = 0;
    int32_t partIndex = -1;    // part holding the first data byte
    uint64_t dataPosition = 0; // in the logical byte sequence of all parts
    uint64_t size = 0;
    uint64_t tocPosition = 0;
};

// Where a found content lies in the part files.
struct FileContainerLocation {
    int32_t partIndex = -1;
    uint64_t offsetInPart = 0;
    uint64_t dataPosition = 0;
    uint64_t size = 0;
    // Set when the content reaches beyond its first part.
    uint64_t partSize = 0;
    int32_t spanPartIndex = -1;
};

class FileContainerParser {
public:
    static constexpr uint64_t kUnboundedLength = std::numeric_limits<uint64_t>::max();
    static constexpr int32_t kAnyRevision = -1;

    FileContainerParser(FileContainerStorage* owner, FileContainerParser* parent);
    FileContainerParser(const FileContainerParser&) = delete;
    FileContainerParser& operator=(const FileContainerParser&) = delete;
    virtual ~FileContainerParser();

    // Reads the TOCs of this level; the plain parser scans its content's data range.
    virtual bool scanTocs();
    virtual bool findContentById(uint32_t id, int32_t revision, FileContainerContentInfo& out);
    virtual bool findContentByName(const std::string& name, int32_t revision, FileContainerContentInfo& out);
    virtual bool openContentById(uint32_t id, int32_t revision, FileContainerLocation& out);
    virtual bool openContentByName(const std::string& name, int32_t revision, FileContainerLocation& out);
    virtual bool parentSubpath(std::string& out);
    // Appends "<" and this level's name, then puts the names of the levels above
    // in front; true when the text grew by two or more characters.
    virtual bool buildSubpath(std::string& text);

    // Reads every TOC header in [offset, offset + length) of the owner's bytes.
    // Counts and sizes are checked against what remains before anything is
    // read or skipped. The scan ends with success at the last whole table when
    // an interrupted append left a damaged tail; a malformed header fails it.
    bool getAvailableTocsFromRange(uint64_t offset, uint64_t length);
    // Where the last whole table (or the metadata) found by the last scan ends.
    uint64_t tablesEnd() const { return tablesEnd_; }

    // Replaces (and deletes) the parser of the content opened inside this level.
    void setChained(std::unique_ptr<FileContainerParser> child);

    const std::vector<FileContainerToc>& tocs() const { return tocs_; }
    const std::vector<FileContainerFormat::MetadataBlock>& metadataBlocks() const { return metadataBlocks_; }
    const FileContainerContentInfo& content() const { return content_; }
    void setContent(const FileContainerContentInfo& content) { content_ = content; }
    const std::string& label() const { return label_; }
    void setLabel(const std::string& label) { label_ = label; }
    FileContainerParser* parentParser() const { return parent_; }
    FileContainerParser* child() const { return child_.get(); }
    // Deepest opened level below this one, or this one.
    const FileContainerParser* innermost() const;
    int32_t version() const { return version_; }

protected:
    IStorage& source() const;

    std::vector<FileContainerToc> tocs_;
    std::vector<FileContainerFormat::MetadataBlock> metadataBlocks_;
    FileContainerContentInfo content_;
    std::string label_;
    FileContainerStorage* owner_ = nullptr;
    FileContainerParser* parent_ = nullptr;
    std::unique_ptr<FileContainerParser> child_;
    int32_t version_ = 1;
    uint64_t tablesEnd_ = 0;
};

} // namespace OV::GP
