/*
 * Keeps the process-wide registry of file types and of the kinds that group them, and answers
 * lookups by index, name, extension and filter. Public functions take the table's mutex and hand
 * over to helpers whose names end in Locked. Entries are added inside a scope: initFileTypeTable
 * builds the table, beginFileTypeRegistration records the list lengths, additions go to the end,
 * endFileTypeRegistration closes the scope, and unregisterFileTypes cuts the lists back to the
 * recorded lengths. The table owns the entries, so a pointer handed out is valid until its entry
 * is removed.
 */
#include "gp/FileType.h"

#include "gp/FilePath.h"

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>

namespace OV::GP {

// The process-wide table behind the static operations of FileType and FileKind.
class FileTypeTable {
public:
    // The local static is built on first use, and the language makes that safe when several
    // threads arrive together.
    static FileTypeTable& instance()
    {
        static FileTypeTable table;
        return table;
    }

    // Not recursive: code that holds it must not call FileType::get, FileKind::members or another
    // function that locks, or the thread deadlocks.
    std::mutex mutex;
    bool built = false;
    // Entries are held by pointer, so their addresses survive the growth of the vector; callers
    // and kinds keep those addresses.
    std::vector<std::unique_ptr<FileType>> types;
    std::vector<std::unique_ptr<FileKind>> kinds;
    // Borrowed pointers into the lists, indexed by the well-known constants. A slot is null before
    // the table is built and after its entry is removed.
    std::array<const FileType*, FileType::kWellKnownCount> wellKnownTypes{};
    std::array<const FileKind*, FileKind::kWellKnownCount> wellKnownKinds{};
    // List lengths at the moment the current scope was opened, or -1 while no scope is open.
    int32_t openTypeStart = -1;
    int32_t openKindStart = -1;
    // Counts the scopes opened and not yet unregistered, and so is also the id of the next one.
    int32_t scopeCounter = 0;
    // Covers the built-in entries; it stays empty when they joined a scope that was already open.
    FileTypeScope libraryScope;

    bool registrationOpen() const { return built && openTypeStart >= 0 && openKindStart >= 0; }

    // Turns a caller's const pointer into the table's own mutable entry. It compares addresses
    // without following them, so null or a pointer to a removed type can be passed and finds
    // nothing.
    FileType* findType(const FileType* type)
    {
        for (auto& entry : types) {
            if (entry.get() == type)
                return entry.get();
        }
        return nullptr;
    }

    FileKind* findKind(const FileKind* kind)
    {
        for (auto& entry : kinds) {
            if (entry.get() == kind)
                return entry.get();
        }
        return nullptr;
    }

    // Gives null when the table is not built or no scope is open. Names are not checked for
    // duplicates; FileKind::find returns the earliest.
    const FileKind* addKindLocked(const std::string& name, const std::string& pluralName)
    {
        if (!registrationOpen())
            return nullptr;
        kinds.push_back(std::make_unique<FileKind>(name, pluralName));
        return kinds.back().get();
    }

    // Each type gets a kind of its own with the same names and becomes its first member, so one
    // call lengthens both lists by one. The check for an open scope is the one inside
    // addKindLocked.
    FileType* addTypeLocked(const std::string& name, const std::string& pluralName, const std::string& extension,
                            uint32_t code)
    {
        const FileKind* kind = addKindLocked(name, pluralName);
        if (kind == nullptr)
            return nullptr;
        types.push_back(std::make_unique<FileType>(name, pluralName, kind));
        FileType* type = types.back().get();
        addExtensionLocked(type, extension);
        type->typeCodes_.push_back(code);
        findKind(kind)->members_.push_back(type);
        return type;
    }

    // Needs no open scope, unlike adding a type. An unknown type is ignored.
    void addExtensionLocked(const FileType* type, const std::string& extension)
    {
        FileType* entry = findType(type);
        if (entry == nullptr)
            return;
        // An extension with bytes outside ASCII is dropped silently; sameExtension folds case for
        // the letters a to z only.
        const bool ascii = std::all_of(extension.begin(), extension.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (ascii)
            entry->extensions_.push_back(extension);
    }

    // Removes the types and kinds from the given list positions on, and every
    // reference to the removed types from the kinds that stay.
    void eraseFrom(size_t typeStart, size_t kindStart)
    {
        // Positions beyond the end are clamped, so they remove nothing and do not form an iterator
        // outside the list.
        typeStart = std::min(typeStart, types.size());
        kindStart = std::min(kindStart, kinds.size());
        // The addresses are gathered before the entries are destroyed; afterwards they are only
        // compared, never followed.
        std::vector<const FileType*> removed;
        for (size_t i = typeStart; i < types.size(); ++i)
            removed.push_back(types[i].get());
        kinds.erase(kinds.begin() + static_cast<std::ptrdiff_t>(kindStart), kinds.end());
        types.erase(types.begin() + static_cast<std::ptrdiff_t>(typeStart), types.end());
        const auto isRemoved = [&](const FileType* t) {
            return std::find(removed.begin(), removed.end(), t) != removed.end();
        };
        // A kind that stays may have gained members from a later scope, and those pointers would
        // dangle.
        for (auto& kind : kinds)
            std::erase_if(kind->members_, isRemoved);
        for (auto& entry : wellKnownTypes) {
            if (isRemoved(entry))
                entry = nullptr;
        }
        // The kinds are already erased here, so a slot that findKind cannot locate belonged to a
        // removed one.
        for (auto& entry : wellKnownKinds) {
            if (entry != nullptr && findKind(entry) == nullptr)
                entry = nullptr;
        }
    }

    // Only one scope can be open at a time; a second request gets an empty scope and its additions
    // fall to the open one. On a fresh table the built-in scope is id 0 at 0 and 0; it adds 16
    // types and 20 kinds, so the next scope is id 1 starting at 16 and 20.
    FileTypeScope openScopeLocked()
    {
        if (openTypeStart >= 0 || openKindStart >= 0)
            return FileTypeScope{};
        openTypeStart = static_cast<int32_t>(types.size());
        openKindStart = static_cast<int32_t>(kinds.size());
        return FileTypeScope{scopeCounter++, openTypeStart, openKindStart};
    }

    void endScopeLocked(const FileTypeScope& scope)
    {
        // Only the newest scope, with the very positions recorded at its opening, can end the
        // registration; an empty or outdated scope changes nothing.
        if (scope.isValid() && scope.typeStart == openTypeStart && scope.kindStart == openKindStart &&
            scopeCounter == scope.id + 1) {
            openTypeStart = -1;
            openKindStart = -1;
        }
    }

    // Scopes go in reverse order, because eraseFrom cuts everything behind the start. With scopes
    // 0 and 1 present the counter is 2, so closing 0 is refused as 2 is not 0 + 1, and the caller
    // keeps the scope for a later try. The scope must have been ended first.
    void closeScopeLocked(FileTypeScope& scope)
    {
        if (!scope.isValid() || openTypeStart >= 0 || openKindStart >= 0 || scopeCounter != scope.id + 1)
            return;
        eraseFrom(static_cast<size_t>(scope.typeStart), static_cast<size_t>(scope.kindStart));
        --scopeCounter;
        // Emptying the caller's scope turns a repeated call into a no-op.
        scope = FileTypeScope{};
    }

    void addWellKnownLocked();

    // An unknown kind or a null type is ignored. Adding the same type twice lists it twice in
    // members().
    void addToKindLocked(const FileType* type, const FileKind* kind)
    {
        FileKind* entry = findKind(kind);
        if (entry != nullptr && type != nullptr)
            entry->members_.push_back(type);
    }

    // Folds ASCII letters by hand, so the locale has no say: "WAV" equals "wav", while "jpg" and
    // "jpeg" already differ in length.
    static bool sameExtension(const std::string& a, const std::string& b)
    {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i) {
            const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
            if (upper(a[i]) != upper(b[i]))
                return false;
        }
        return true;
    }

    // Reads the type's list directly, so the caller holds the mutex and the type must still be
    // alive. The "*" stored for some types is plain text here and does not match other extensions;
    // an empty extension matches nothing.
    static bool matchesLocked(const FileType* type, const std::string& extension)
    {
        if (type == nullptr || extension.empty())
            return false;
        return std::any_of(type->extensions_.begin(), type->extensions_.end(),
                           [&](const std::string& e) { return sameExtension(e, extension); });
    }
};

namespace {

// Both lists need at least one entry, since addWellKnownLocked passes their front() to
// addTypeLocked and appends the rest.
struct WellKnownRow {
    const char* name;
    const char* pluralName;
    std::vector<const char*> extensions;
    std::vector<uint32_t> codes;
};

constexpr uint32_t kNoCode = 0x3F3F3F3F; // "????"

// The row order is the index order of FileType's constants: moving a row would make FileType::get
// return another type for the same constant.
const std::array<WellKnownRow, FileType::kWellKnownCount>& wellKnownRows()
{
    static const std::array<WellKnownRow, FileType::kWellKnownCount> rows{{
        {"Unknown", "All Files", {"*"}, {kNoCode}},
        {"Directory", "Directories", {"*"}, {kNoCode}},
        {"Volume", "Volumes", {"*"}, {kNoCode}},
        {"WAV File", "WAV Files", {"wav"}, {0x57415645, 0x57415620, 0x2E574156}},
        {"AIFF File", "AIFF Files", {"aif", "aiff"}, {0x41494646}},
        {"SD2 File", "SD2 Files", {"sd2"}, {0x53643266}},
        {"MIDI File", "MIDI Files", {"mid"}, {0x4D696469}},
        {"Executable File", "Executable Files", {"exe", "com"}, {0x4150504C}},
        {"Dynamic Link Library", "Dynamic Link Libraries", {"dll"}, {0x424E444C, 0x61506373}},
        {"GIF File", "GIF Files", {"gif"}, {0x47494620}},
        {"Bitmap File", "Bitmap Files", {"bmp"}, {0x424D5066}},
        {"Picture File", "Picture Files", {"pic"}, {0x50494354}},
        {"JPEG File", "JPEG Files", {"jpeg", "jpg", "jpe", "jfif", "jif"}, {0x4A504547}},
        {"PNG File", "PNG Files", {"png"}, {0x504E4766}},
        {"True Type Font", "True Type Fonts", {"ttf"}, {0x7466696C}},
        {"XML File", "XML Files", {"xml"}, {kNoCode}},
    }};
    return rows;
}

} // namespace

void FileTypeTable::addWellKnownLocked()
{
    const auto& rows = wellKnownRows();
    for (size_t i = 0; i < rows.size(); ++i) {
        const WellKnownRow& row = rows[i];
        // Null when registration is not open; the slot then stays null and the row's further
        // extensions and codes are skipped.
        FileType* type = addTypeLocked(row.name, row.pluralName, row.extensions.front(), row.codes.front());
        wellKnownTypes[i] = type;
        if (type == nullptr)
            continue;
        for (size_t k = 1; k < row.extensions.size(); ++k)
            addExtensionLocked(type, row.extensions[k]);
        for (size_t k = 1; k < row.codes.size(); ++k)
            type->typeCodes_.push_back(row.codes[k]);
    }

    // Builds a kind that groups types already registered, which is why it runs after the loop has
    // filled wellKnownTypes.
    const auto kindWith = [&](const char* name, const char* plural, std::initializer_list<int32_t> members) {
        const FileKind* kind = addKindLocked(name, plural);
        if (FileKind* entry = findKind(kind)) {
            for (int32_t index : members) {
                if (const FileType* type = wellKnownTypes[static_cast<size_t>(index)])
                    entry->members_.push_back(type);
            }
        }
        return kind;
    };
    const FileType* unknown = wellKnownTypes[FileType::kUnknown];
    // No new kind is made here: the all-files kind is the one that came with the Unknown type.
    wellKnownKinds[FileKind::kAllFiles] = unknown != nullptr ? unknown->kind() : nullptr;
    wellKnownKinds[FileKind::kAudio] = kindWith("Audio File", "Audio Files", {FileType::kWav, FileType::kAiff});
    wellKnownKinds[FileKind::kSample] = kindWith("Sample File", "Sample Files", {});
    // A second kind under this name, separate from the bitmap type's own. FileKind::find("Bitmap
    // File") returns the type's own, as it was added earlier.
    wellKnownKinds[FileKind::kBitmap] = kindWith("Bitmap File", "Bitmap Files", {});
    wellKnownKinds[FileKind::kMidiSequence] = kindWith("Midi Sequence", "Midi Sequences", {FileType::kMidi});
}

// Returns a copy made under the lock, so the caller can walk it while other threads register
// types.
std::vector<const FileType*> FileKind::members() const
{
    auto& table = FileTypeTable::instance();
    std::lock_guard lock(table.mutex);
    return members_;
}

const FileKind* FileKind::get(int32_t index)
{
    auto& table = FileTypeTable::instance();
    std::lock_guard lock(table.mutex);
    if (index < 0 || index >= kWellKnownCount)
        return nullptr;
    return table.wellKnownKinds[static_cast<size_t>(index)];
}

// The comparison is exact, including case, and looks at the singular name only.
const FileKind* FileKind::find(const std::string& name)
{
    auto& table = FileTypeTable::instance();
    std::lock_guard lock(table.mutex);
    for (const auto& kind : table.kinds) {
        if (kind->name() == name)
            return kind.get();
    }
    return nullptr;
}

bool FileKind::contains(const FileType* type, const FileKind* kind)
{
    if (kind == nullptr)
        return false;
    auto& table = FileTypeTable::instance();
    std::lock_guard lock(table.mutex);
    return std::find(kind->members_.begin(), kind->members_.end(), type) != kind->members_.end();
}

bool FileKind::matchesPath(const FileKind* kind, const FilePath& path)
{
    if (kind == nullptr)
        return false;
    // Runs without the mutex, because the functions called from here take it themselves. A path
    // with a known type is judged by membership alone; its extension is not tried.
    const FileType* type = path.fileType();
    if (type != nullptr && type != FileType::get(FileType::kUnknown))
        return contains(type, kind);
    // An untyped path by its extension against each of the kind's types, so
    // an extension that another type claims as well still counts.
    const std::string extension = path.getExtension(false);
    if (extension.empty())
        return false;
    const std::vector<const FileType*> members = kind->members();
    return std::any_of(members.begin(), members.end(),
                       [&](const FileType* member) { return FileType::matchesExtension(member, extension); });
}

std::vector<std::string> FileType::extensions() const
{
    auto& table = FileTypeTable::instance();
    std::lock_guard lock(table.mutex);
    return extensions_;
}

std::vector<uint32_t> FileType::typeCodes() const
{
    auto& table = FileTypeTable::instance();
    std::lock_guard lock(table.mutex);
    return typeCodes_;
}

// Null for an index out of range, but also while the table is not built, so a valid constant does
// not guarantee a type.
const FileType* FileType::get(int32_t index)
{
    auto& table = FileTypeTable::instance();
    std::lock_guard lock(table.mutex);
    if (index < 0 || index >= kWellKnownCount)
        return nullptr;
    return table.wellKnownTypes[static_cast<size_t>(index)];
}

// Keep the returned scope: ending the registration and removing its entries later both need it. It
// comes back empty when another scope is open.
FileTypeScope beginFileTypeRegistration()
{
    auto& table = FileTypeTable::instance();
    std::lock_guard lock(table.mutex);
    return table.openScopeLocked();
}

void endFileTypeRegistration(const FileTypeScope& scope)
{
    auto& table = FileTypeTable::instance();
    std::lock_guard lock(table.mutex);
    table.endScopeLocked(scope);
}

// Pointers to the types and kinds of this scope die here, so callers must have dropped them.
void unregisterFileTypes(FileTypeScope& scope)
{
    auto& table = FileTypeTable::instance();
    std::lock_guard lock(table.mutex);
    table.closeScopeLocked(scope);
}

const FileKind* createFileKind(const std::string& name, const std::string& pluralName)
{
    auto& table = FileTypeTable::instance();
    std::lock_guard lock(table.mutex);
    return table.addKindLocked(name, pluralName);
}

const FileType* FileType::add(const std::string& name, const std::string& pluralName, const std::string& extension,
                              uint32_t typeCode)
{
    auto& table = FileTypeTable::instance();
    std::lock_guard lock(table.mutex);
    return table.addTypeLocked(name, pluralName, extension, typeCode);
}

const FileType* FileType::add(const std::string& name, const std::string& pluralName, const std::string& extension,
                              const char* typeCode)
{
    return add(name, pluralName, extension, codeFromText(typeCode));
}

const FileType* FileType::add(const std::string& name, const std::string& pluralName, const std::string& extension,
                              const char* typeCode, const FileKind* group)
{
    // Two separate lock periods, since both calls lock for themselves; another thread may briefly
    // see the type without its group. A null group leaves the type in its own kind only.
    const FileType* type = add(name, pluralName, extension, codeFromText(typeCode));
    if (type != nullptr)
        addTypeToKind(type, group);
    return type;
}

// Works after the scope has ended too, and ignores a type that is not in the table.
void addFileTypeCode(const FileType* type, uint32_t code)
{
    auto& table = FileTypeTable::instance();
    std::lock_guard lock(table.mutex);
    if (FileType* entry = table.findType(type))
        entry->typeCodes_.push_back(code);
}

void addFileTypeExtension(const FileType* type, const std::string& extension)
{
    auto& table = FileTypeTable::instance();
    std::lock_guard lock(table.mutex);
    table.addExtensionLocked(type, extension);
}

void addTypeToKind(const FileType* type, const FileKind* group)
{
    auto& table = FileTypeTable::instance();
    std::lock_guard lock(table.mutex);
    table.addToKindLocked(type, group);
}

// Packs four characters with the first in the highest byte and pads with spaces: "AB" becomes
// 0x41422020 and null becomes 0x20202020. Characters after the fourth are ignored.
uint32_t FileType::codeFromText(const char* code)
{
    uint32_t value = 0;
    bool ended = code == nullptr;
    for (int i = 0; i < 4; ++i) {
        // Once the terminator is met, code is not read again, so a short text is not overrun.
        if (!ended && code[i] == '\0')
            ended = true;
        const auto c = static_cast<uint8_t>(ended ? ' ' : code[i]);
        value = (value << 8) | c;
    }
    return value;
}

bool FileType::matchesExtension(const FileType* type, const std::string& extension)
{
    auto& table = FileTypeTable::instance();
    std::lock_guard lock(table.mutex);
    return FileTypeTable::matchesLocked(type, extension);
}

const FileKind* FileType::kindOf(const FileType* type)
{
    return type != nullptr ? type->kind_ : nullptr;
}

std::string FileType::firstExtension(const FileType* type)
{
    if (type == nullptr)
        type = get(kUnknown);
    if (type == nullptr)
        return {};
    auto& table = FileTypeTable::instance();
    std::lock_guard lock(table.mutex);
    return type->extensions_.empty() ? std::string() : type->extensions_.front();
}

bool initFileTypeTable()
{
    auto& table = FileTypeTable::instance();
    std::lock_guard lock(table.mutex);
    if (table.built)
        return true;
    // Must be set before the entries are added, because registrationOpen() refuses additions while
    // it is false.
    table.built = true;
    // Inside a scope someone else opened, the entries join that scope.
    table.libraryScope = table.openScopeLocked();

    table.addWellKnownLocked();
    table.endScopeLocked(table.libraryScope);
    return true;
}

void clearFileTypeTable()
{
    auto& table = FileTypeTable::instance();
    std::lock_guard lock(table.mutex);
    if (!table.built)
        return;
    // This does nothing if other scopes are still registered or open; the eraseFrom below empties
    // the lists in either case.
    table.closeScopeLocked(table.libraryScope);
    table.eraseFrom(0, 0);
    table.wellKnownTypes.fill(nullptr);
    table.wellKnownKinds.fill(nullptr);
    table.openTypeStart = -1;
    table.openKindStart = -1;
    // With counter, positions and flag back at their start values, initFileTypeTable can build the
    // table anew.
    table.scopeCounter = 0;
    table.libraryScope = FileTypeScope{};
    table.built = false;
}

// The scan goes on after a match, since an extension claimed by two types gives null, not the
// first of them. No match gives the Unknown type: if a second type also registers "wav", the
// answer for "wav" changes from the WAV type to null.
const FileType* findFileTypeByExtension(const std::string& extension)
{
    auto& table = FileTypeTable::instance();
    std::lock_guard lock(table.mutex);
    const FileType* unknown = table.wellKnownTypes[FileType::kUnknown];
    const FileType* found = nullptr;
    for (const auto& type : table.types) {
        if (!FileTypeTable::matchesLocked(type.get(), extension))
            continue;
        if (found != nullptr)
            return nullptr; // claimed by two types
        found = type.get();
    }
    return found != nullptr ? found : unknown;
}

bool FileTypeFilter::accepts(const FileTypeFilter& filter, const FileType* type)
{
    // Tested before the null check, so an all-files filter also accepts a path without a type.
    if (acceptsAll(filter))
        return true;
    if (type == nullptr)
        return false;
    if (!filter.byKind_)
        return type == filter.type_;
    return FileKind::contains(type, filter.kind_);
}

bool FileTypeFilter::acceptsAll(const FileTypeFilter& filter)
{
    // The null test matters while the table is not built: get() returns null then, and an empty
    // filter would compare equal and accept everything.
    if (filter.byKind_)
        return filter.kind_ != nullptr && filter.kind_ == FileKind::get(FileKind::kAllFiles);
    return filter.type_ != nullptr && filter.type_ == FileType::get(FileType::kUnknown);
}

bool FileTypeFilter::isDirectoryFilter(const FileTypeFilter& filter)
{
    // Only a filter by type qualifies; one by the directory type's own kind does not.
    return !filter.byKind_ && filter.type_ != nullptr && filter.type_ == FileType::get(FileType::kDirectory);
}

} // namespace OV::GP
