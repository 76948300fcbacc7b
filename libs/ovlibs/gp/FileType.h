#pragma once
// The process-wide table of file types and kinds of file types. A type knows its
// display names, extensions and four-character codes; a kind groups types for
// dialogs, browsers and folder filters. Entries are added in registration scopes
// and keep their addresses until their scope is closed.

#include <cstdint>
#include <string>
#include <vector>

namespace OV::GP {

class FilePath;
class FileType;

// Token of one registration scope; -1 values mark an invalid token.
struct FileTypeScope {
    int32_t id = -1;
    int32_t typeStart = -1;
    int32_t kindStart = -1;

    bool isValid() const { return id >= 0 && typeStart >= 0 && kindStart >= 0; }
};

class FileKind {
public:
    enum WellKnown : int32_t { kAllFiles = 0, kAudio = 1, kSample = 2, kBitmap = 3, kMidiSequence = 4, kWellKnownCount = 5 };

    FileKind(std::string name, std::string pluralName) : name_(std::move(name)), pluralName_(std::move(pluralName)) {}
    FileKind(const FileKind&) = delete;
    FileKind& operator=(const FileKind&) = delete;

    const std::string& name() const { return name_; }
    const std::string& pluralName() const { return pluralName_; }
    // A snapshot of the members, in the order added.
    std::vector<const FileType*> members() const;

    // Well-known kind 0 to 4; null before the table is built.
    static const FileKind* get(int32_t index);
    // The first kind of that name; null when none is registered.
    static const FileKind* find(const std::string& name);
    static bool contains(const FileType* type, const FileKind* kind);
    // Whether one of the kind's types is the path's type; for a path without a
    // known type, whether one of them lists its extension (letter case aside).
    static bool matchesPath(const FileKind* kind, const FilePath& path);

private:
    friend class FileTypeTable;

    std::string name_;
    std::string pluralName_;
    std::vector<const FileType*> members_;
};

class FileType {
public:
    enum WellKnown : int32_t {
        kUnknown = 0,
        kDirectory = 1,
        kVolume = 2,
        kWav = 3,
        kAiff = 4,
        kSd2 = 5,
        kMidi = 6,
        kExecutable = 7,
        kDynamicLibrary = 8,
        kGif = 9,
        kBitmap = 10,
        kPicture = 11,
        kJpeg = 12,
        kPng = 13,
        kTrueTypeFont = 14,
        kXml = 15,
        kWellKnownCount = 16
    };

    FileType(std::string name, std::string pluralName, const FileKind* kind)
        : name_(std::move(name)), pluralName_(std::move(pluralName)), kind_(kind)
    {
    }
    FileType(const FileType&) = delete;
    FileType& operator=(const FileType&) = delete;

    const std::string& name() const { return name_; }
    const std::string& pluralName() const { return pluralName_; }
    const FileKind* kind() const { return kind_; }
    // Snapshots; extensions without their dot.
    std::vector<std::string> extensions() const;
    std::vector<uint32_t> typeCodes() const;

    // Well-known type 0 to 15; null before the table is built.
    static const FileType* get(int32_t index);

    // Creators answer null unless the table is built and a batch is open.
    static const FileType* add(const std::string& name, const std::string& pluralName, const std::string& extension,
                               uint32_t typeCode);
    static const FileType* add(const std::string& name, const std::string& pluralName, const std::string& extension,
                               const char* typeCode);
    static const FileType* add(const std::string& name, const std::string& pluralName, const std::string& extension,
                               const char* typeCode, const FileKind* group);
    // Four characters, the first in the most significant byte; missing ones count as blanks.
    static uint32_t codeFromText(const char* code);

    static bool matchesExtension(const FileType* type, const std::string& extension);
    static const FileKind* kindOf(const FileType* type);
    // The first extension of the type (of the unknown type for null); empty when none.
    static std::string firstExtension(const FileType* type);

private:
    friend class FileTypeTable;
    friend void addFileTypeCode(const FileType* type, uint32_t code);

    std::string name_;
    std::string pluralName_;
    const FileKind* kind_;
    std::vector<std::string> extensions_;
    std::vector<uint32_t> typeCodes_;
};

// Registration batches: begin one, add entries, end it; unregister it at
// shutdown to remove its entries again. Batches unregister in the reverse order
// of their beginning.
FileTypeScope beginFileTypeRegistration();
void endFileTypeRegistration(const FileTypeScope& scope);
void unregisterFileTypes(FileTypeScope& scope);
// Null unless the table is built and a batch is open.
const FileKind* createFileKind(const std::string& name, const std::string& pluralName);
// Modifiers act only on entries of the table.
void addFileTypeCode(const FileType* type, uint32_t code);
void addFileTypeExtension(const FileType* type, const std::string& extension); // ASCII only
void addTypeToKind(const FileType* type, const FileKind* kind);

// Registers the well-known types and kinds once; later calls do nothing.
bool initFileTypeTable();
// Removes every entry and returns the table to not built.
void clearFileTypeTable();
// The type whose extensions hold the given one, ignoring ASCII case; the unknown
// type when none does, null when two types claim it.
const FileType* findFileTypeByExtension(const std::string& extension);

// Which entries a folder walk returns: by a type, or by a kind of types.
class FileTypeFilter {
public:
    explicit FileTypeFilter(const FileType* type) : byKind_(false), type_(type) {}
    explicit FileTypeFilter(const FileKind* kind) : byKind_(true), kind_(kind) {}

    bool byKind() const { return byKind_; }
    const FileType* type() const { return type_; }
    const FileKind* kind() const { return kind_; }

    static bool accepts(const FileTypeFilter& filter, const FileType* type);
    static bool acceptsAll(const FileTypeFilter& filter);
    static bool isDirectoryFilter(const FileTypeFilter& filter);

private:
    bool byKind_;
    const FileType* type_ = nullptr;
    const FileKind* kind_ = nullptr;
};

} // namespace OV::GP
