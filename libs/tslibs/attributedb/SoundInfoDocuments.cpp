/*
 * Moves sound information between XML documents and the database. On import, loadSoundInfoFile
 * checks the extension, root and version of a dump, and importSoundInfoDocument then walks the
 * root's children once, creating or finding an item by its url and updating it from the elements
 * that follow. Because of that single pass, an "all" element affects the items after it, and the
 * order inside an item matters. XMLExporter goes the other way: open creates the file and an empty
 * document, onResult adds elements in memory, and close writes them out.
 */
#include "tslibs/attributedb/SoundInfoDocuments.h"

#include "tslibs/attributedb/Database.h"
#include "tslibs/attributedb/FileTypeProxy.h"
#include "tslibs/attributedb/Importer.h"
#include "tslibs/soundconverter/SoundInfo.h"
#include "gp/FilePath.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace OV::DB {

namespace {

constexpr const char* kSoundPackKey = "SoundPack";
constexpr const char* kNumericDate = "%Y/%m/%d-%H:%M:%S";
constexpr const char* kNamedMonthDate = "%Y/%b/%d-%H:%M:%S";

// The date of a document's item: true when it differs from the stored one
// (or could not be compared), and then stored.
bool updateDate(const XML::Node& element, int32_t item)
{
    Database& db = Database::instance();
    int64_t date = 0;
    // An unreadable date counts as a change without anything being stored, so the caller goes on
    // to the sound information.
    if (!readModificationDate(element, date))
        return true;
    const int32_t key = db.findOrAddPropertyKey(kKeyDateModified);
    const AttributeValue stored = db.getPropertyValue(db.getItemPropertyOfKey(item, key));
    // The kind is compared before the number, so a stored value that is not a date counts as
    // changed even if the numbers agree.
    const bool changed = stored.kind != AttributeValue::kDateTime || stored.number != date;
    if (changed)
        db.setItemProperty(item, key, AttributeValue::dateTime(date));
    return changed;
}

} // namespace

std::optional<int64_t> parseDateTime(const std::string& text, const char* format)
{
    // Zeroed because strptime sets just the fields its format names.
    std::tm fields{};
    const char* end = ::strptime(text.c_str(), format, &fields);
    // The format must use up the whole text; trailing characters make the date invalid rather than
    // being dropped.
    if (end == nullptr || *end != '\0')
        return std::nullopt;
    // timegm reads the fields as UTC, whatever the machine's time zone: 2013/03/05-10:11:12 gives
    // 1362478272 seconds, returned as 1362478272000000.
    const time_t seconds = ::timegm(&fields);
    return static_cast<int64_t>(seconds) * 1000000;
}

std::string formatDateTime(int64_t microseconds)
{
    // Division truncates toward zero, so a negative remainder takes one second more to round down:
    // -1 gives second -1 (1969/12/31-23:59:59), -1500000 gives -2, and -1000000 stays -1.
    const time_t seconds = static_cast<time_t>(microseconds / 1000000 - (microseconds % 1000000 < 0 ? 1 : 0));
    std::tm fields{};
    // Fails when the year does not fit the field; the empty text makes the exporter leave the date
    // element out.
    if (::gmtime_r(&seconds, &fields) == nullptr)
        return {};
    char text[64];
    return std::strftime(text, sizeof text, kNumericDate, &fields) != 0 ? std::string(text) : std::string();
}

bool readModificationDate(const XML::Node& element, int64_t& microseconds)
{
    if (!element.isNamed("modification-date"))
        return false;
    const std::string text = element.text();
    if (text.empty())
        return false;
    // The forms are tried in turn: "2013/Mar/05-10:11:12" fails the numeric month and matches the
    // named one. The output is written on success alone.
    for (const char* format : {kNumericDate, kNamedMonthDate}) {
        if (const auto date = parseDateTime(text, format)) {
            microseconds = *date;
            return true;
        }
    }
    return false;
}

bool readUrlElement(const XML::Node& url, std::string& path, const PathTranslation& translate)
{
    std::string root;
    url.getAttribute("root", root);
    const std::string text = url.text();
    // One of the two may be missing: a url without a root attribute still reaches the translation
    // with an empty root.
    if (root.empty() && text.empty())
        return false;
    // Calling an empty std::function would throw, so a missing translation counts as a location
    // that does not translate.
    return translate && translate(root, text, path);
}

bool readAllElement(const XML::Node& all, std::string& folder, std::set<std::string>& components)
{
    if (!all.isNamed("all"))
        return false;
    // A copy does the walking, since the caller's node is const and must stay where it is.
    XML::Node child = all;
    if (!child.toFirstChild())
        return false;
    bool read = false;
    do {
        if (child.isNamed("components")) {
            XML::Node component = child;
            if (component.toFirstChild()) {
                do {
                    // Names inserted before the wrong element stay in the set; the false result
                    // does not undo them.
                    if (!component.isNamed("component"))
                        return false;
                    components.insert(component.text());
                } while (component.toNextSibling());
            }
            // Reached for an empty "components" element too, which therefore counts as read.
            read = true;
        } else if (child.isNamed("url")) {
            if (!readUrlElement(child, folder, resolveStoredPath))
                return false;
            // An empty folder stays empty; adding the slash would turn it into the file system's
            // root.
            if (!folder.empty() && folder.back() != '/')
                folder += '/';
            read = true;
        }
    } while (child.toNextSibling());
    return read;
}

bool importSoundInfoDocument(const XML::Node& root, const PathTranslation& translate, const std::string& source)
{
    const bool isPack = root.isNamed(kSoundPackRoot);
    XML::Node child = root;
    if (!child.toFirstChild())
        return false;
    Database& db = Database::instance();
    const std::string sourceText = source.empty() ? root.name() : source;
    std::string folder;
    std::set<std::string> components;
    std::string packName;
    do {
        if (child.isNamed("all")) {
            readAllElement(child, folder, components);
            // The search for the pack name moves a copy, so that child stays on "all" and the loop
            // can go on to its next sibling.
            XML::Node pack = child;
            if (isPack && pack.toFirstChildNamed(kSoundPackRoot))
                packName = pack.text();
            // In a do-while loop, continue still evaluates the condition, which is what advances
            // child.
            continue;
        }
        if (!child.isNamed("item"))
            continue;
        XML::Node part = child;
        if (!part.toFirstChild())
            continue;
        // Stays -1 until a url has given an item. A date or sound information that comes before
        // the url ends the item's import.
        int32_t item = -1;
        do {
            if (part.isNamed("url")) {
                std::string path;
                if (!readUrlElement(part, path, translate))
                    break; // no item for a location that does not translate
                const int32_t key = db.findOrAddPropertyKey(kKeyURL);
                item = db.findOrCreateItem(db.findOrAddStringProperty(key, path, true));
                if (item < 0)
                    break;
                db.setItemString(item, kKeySource, sourceText);
            } else if (part.isNamed("modification-date")) {
                if (item < 0)
                    break;
                const bool changed = updateDate(part, item);
                // Stored before the test for a change, so an item with an unchanged date still
                // gets its pack's name.
                if (isPack && !packName.empty())
                    db.setItemString(item, std::string(kKeyBank) + ":" + kSoundPackKey, packName);
                // Leaving here keeps the stored sound information, which works because the date
                // precedes "soundinfo". An item without a date has its information read on every
                // import.
                if (!changed)
                    break;
            } else if (part.isNamed("soundinfo")) {
                if (item < 0)
                    break;
                SND::SoundInfo info;
                if (info.readElement(part)) {
                    // The document's components are a default: information that names its own
                    // keeps them.
                    if (!components.empty() && info.components.empty())
                        info.setComponents(components);
                    db.storeSoundInfo(info, item);
                }
            }
        } while (part.toNextSibling());
    } while (child.toNextSibling());
    return true;
}

bool importSoundInfoDocumentDefault(const XML::Node& root, const std::string& source)
{
    return importSoundInfoDocument(root, resolveStoredPath, source);
}

bool loadSoundInfoFile(const std::string& path, XML::Document& document)
{
    // The extension is tested first, so a file of another kind is never parsed.
    if (lowerExtensionOf(path) != kDumpExtension || !document.read(GP::FilePath(path)))
        return false;
    XML::Node root;
    if (!root.setToRoot(document) || !root.isNamed(kDumpRoot))
        return false;
    std::string version;
    if (!root.getAttribute("version", version))
        return false;
    const int32_t number = XML::toInt(version);
    return number >= kOldestDumpVersion && number <= kDumpVersion;
}

bool importSoundInfoFile(const std::string& path)
{
    XML::Document document;
    XML::Node root;
    // The root is set again because loadSoundInfoFile used a node of its own. The path becomes the
    // items' source text.
    return loadSoundInfoFile(path, document) && root.setToRoot(document) &&
           importSoundInfoDocumentDefault(root, path);
}

XMLExporter::XMLExporter() = default;

XMLExporter::~XMLExporter()
{
    // An exporter destroyed without close releases the file but does not write the document.
    if (file_ != nullptr)
        std::fclose(file_);
}

bool XMLExporter::open(const std::string& path)
{
    std::error_code error;
    // The overload with an error code does not throw; a path that does not exist yet is no
    // directory and goes on to fopen.
    if (path.empty() || std::filesystem::is_directory(path, error)) {
        errorText_ = "not a file";
        return false;
    }
    const std::string& target = path;
    // Creates the file, or empties an existing one, at once and not at close.
    file_ = std::fopen(target.c_str(), "wb");
    if (file_ == nullptr) {
        errorText_ = std::strerror(errno);
        return false;
    }
    auto document = std::make_unique<XML::Document>();
    XML::Node root;
    if (!document->create(kDumpRoot) || !root.setToRoot(*document)) {
        errorText_ = "no document";
        return false;
    }
    root.setAttribute("version", XML::toText(kDumpVersion));
    root.appendChild("all");
    // Handed over once the root is complete, so onResult and close can take a set document_ as
    // ready for use.
    document_ = std::move(document);
    path_ = target;
    return true;
}

void XMLExporter::onResult(const std::shared_ptr<Query::Vector::Worker>& result)
{
    XML::Node root;
    // Each call appends to the same document, so several results end up in one dump.
    if (!document_ || !result || !root.setToRoot(*document_))
        return;
    Database& db = Database::instance();
    for (int32_t index = 0; index < result->size(); ++index) {
        int32_t item = -1;
        result->itemAt(item, index);
        SND::SoundInfo info;
        if (item < 0 || !db.loadSoundInfo(info, item, true))
            continue;
        XML::Node element;
        if (!root.appendChild("item", nullptr, &element))
            continue;
        // Looked up without adding, so that an export leaves the database's keys as they are.
        const int32_t urlKey = db.findPropertyKey(kKeyURL);
        const AttributeValue url = urlKey < 0 ? AttributeValue() : db.getPropertyValue(db.getItemPropertyOfKey(item, urlKey));
        std::string rootName;
        std::string rest;
        // A location that does not split gives an element without a url, and the import creates no
        // item from it.
        if (url.kind == AttributeValue::kText && splitPathForStorage(url.string, rootName, rest)) {
            XML::Node location;
            element.appendChild("url", rest.c_str(), &location);
            location.setAttribute("root", rootName);
        }
        const int32_t dateKey = db.findPropertyKey(kKeyDateModified);
        const AttributeValue date =
            dateKey < 0 ? AttributeValue() : db.getPropertyValue(db.getItemPropertyOfKey(item, dateKey));
        // The order url, date, sound information is the one the import relies on.
        if (date.kind == AttributeValue::kDateTime) {
            const std::string text = formatDateTime(date.number);
            if (!text.empty())
                element.appendChild("modification-date", text.c_str());
        }
        XML::Node soundInfo;
        if (element.appendChild("soundinfo", nullptr, &soundInfo))
            info.writeElement(soundInfo);
        ++exported_;
    }
}

bool XMLExporter::close()
{
    if (file_ == nullptr)
        return false;
    bool written = false;
    if (document_) {
        std::vector<uint8_t> bytes;
        if (document_->write(bytes)) {
            written = std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
            // The flush comes first in the expression, so it runs even after a short write, while
            // the earlier failure still counts.
            written = std::fflush(file_) == 0 && written;
            // A device (no disk behind it) cannot sync; a file must.
            struct stat status {};
            if (written && ::fstat(fileno(file_), &status) == 0 && S_ISREG(status.st_mode))
                written = ::fsync(fileno(file_)) == 0;
            // Read at once, before fclose can replace errno.
            if (!written)
                errorText_ = std::strerror(errno);
        } else {
            errorText_ = "the document could not be written";
        }
    }
    const bool closed = std::fclose(file_) == 0;
    // Keeps the destructor from closing the file a second time and makes another close return
    // false.
    file_ = nullptr;
    // A failure to close is reported only if the writing succeeded; otherwise the first error text
    // stays.
    if (written && !closed)
        errorText_ = std::strerror(errno);
    return written && closed;
}

} // namespace OV::DB
