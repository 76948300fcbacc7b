#pragma once
// Sound-information documents: database dumps ("soundinfos") and sound-pack
// descriptions ("soundpack") that list files with their modification dates
// and sound information, read into the database; and the exporter that
// writes a query result as a dump.

#include "tslibs/attributedb/Query.h"
#include "ovxml/Node.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace OV::DB {

inline constexpr const char* kDumpRoot = "soundinfos";
inline constexpr const char* kSoundPackRoot = "soundpack";
inline constexpr int32_t kDumpVersion = 110;
inline constexpr int32_t kOldestDumpVersion = 100;
inline constexpr const char* kDumpExtension = "qdb";

// Root name and relative text -> path.
using PathTranslation = std::function<bool(const std::string& root, const std::string& text, std::string& path)>;

// Imports every item; false only when the root has no child element. An item
// whose stored date equals the document's keeps what it has; an item whose
// location does not translate is skipped whole. Every item touched records
// `source` under "Source" (the root's name when empty).
bool importSoundInfoDocument(const XML::Node& root, const PathTranslation& translate, const std::string& source = {});
bool importSoundInfoDocumentDefault(const XML::Node& root, const std::string& source = {});
// A dump file: the "qdb" extension, root "soundinfos" and a version from 100
// to 110.
bool loadSoundInfoFile(const std::string& path, XML::Document& document);
// Loads a dump file and imports it with the stored-path translation.
bool importSoundInfoFile(const std::string& path);

bool readAllElement(const XML::Node& all, std::string& folder, std::set<std::string>& components);
bool readUrlElement(const XML::Node& url, std::string& path, const PathTranslation& translate);
// Microseconds since 1970, UTC, whole seconds.
bool readModificationDate(const XML::Node& element, int64_t& microseconds);
// "%Y/%m/%d-%H:%M:%S" with a numeric or an abbreviated English month.
std::optional<int64_t> parseDateTime(const std::string& text, const char* format);
std::string formatDateTime(int64_t microseconds);

// Writes the items of a result into a dump: open, onResult, close.
class XMLExporter : public Query::Callback {
public:
    XMLExporter();
    ~XMLExporter() override;
    // False for a folder or a file that cannot be written.
    bool open(const std::string& path);
    void onResult(const std::shared_ptr<Query::Vector::Worker>& result) override;
    // Writes the document; false, with errorText set, when the file is not
    // complete (a full disk, a failed write).
    bool close();
    const std::string& errorText() const { return errorText_; }
    int32_t exportedCount() const { return exported_; }

private:
    std::string path_;
    std::unique_ptr<XML::Document> document_;
    std::FILE* file_ = nullptr;
    std::string errorText_;
    int32_t exported_ = 0;
};

} // namespace OV::DB
