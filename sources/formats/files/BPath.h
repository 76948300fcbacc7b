#pragma once
// The path type of the engine and its file layer: a short sequence of typed
// elements (root, folders, file name, steps into a monolith or a file container,
// library and factory placeholders), 16 of them inline, with a cached hash so that
// paths key the sample pool cheaply. Instead of elements a path may hold an item
// inside another sampler's file (TConvertWrapper).

#include "formats/files/BPathElement.h"
#include "formats/files/TConvertWrapper.h"
#include "memory/BPoolString.h"

#include <boost/container/small_vector.hpp>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace OV::GP {
class FileStream;
class Stream;
}

namespace OV::UIA {
class Picture;
}

// Where library and factory placeholders and the common-files folder lead. The
// content-folder layer installs one (BPath::SetFolderProvider); without one every
// placeholder stays unresolved.
class BPathFolderProvider {
public:
    virtual ~BPathFolderProvider() = default;
    // The content folder of an installed library; empty when there is none.
    virtual BPath GetLibraryFolder(int32_t libraryId, int32_t secondKey) const = 0;
    virtual BPath GetCommonFilesFolder() const = 0;
};

class BPath {
public:
    static constexpr size_t kInlineElements = 16;
    using ElementVector = boost::container::small_vector<BPathElement, kInlineElements>;

    // Path types (GetType).
    enum Type : int32_t {
        kTypeEmpty = 0,
        kTypePlain = 1,
        kTypeMonolith = 2,
        kTypeContainer = 3,
        kTypeConverter = 4,
        kTypeLibrary = 5,
        kTypeFactory = 6,
    };

    // Separator styles of the text forms. Style 0 is this system's own form ("/"
    // separators, "/" for the nameless root, "E:/" for a drive root that never
    // exists here). Style 3 is the backslash form in which paths written on
    // Windows reach us ("C:\\x\\a.wav"); a backslash is an ordinary name
    // character in every other style.
    enum Style : int32_t {
        kStyleNative = 0,
        kStyleColon = 1,
        kStyleSlash = 2,
        kStyleWindows = 3,
    };

    // Result codes of the file operations.
    static constexpr int32_t kResultOk = 0;
    static constexpr int32_t kResultFailed = 4;
    static constexpr int32_t kResultSystemFailure = 11;

    // Empty, with a valid hash of 0.
    BPath();
    BPath(const BPath& other);
    BPath(BPath&& other) noexcept;
    // One element named by the UTF-8 text: a folder with the flag, else a file
    // name. A null name gives an empty path.
    BPath(const char* name, bool folder);
    // The same for a name in the ANSI code page; a null or empty name gives an
    // empty path.
    BPath(const BPoolString& name, bool folder);
    // The elements from `first` to `last` (both included) of the source, clamped
    // to its elements; a converter object is cloned.
    BPath(const BPath& source, int32_t first, int32_t last);
    ~BPath();

    BPath& operator=(const BPath& other);
    BPath& operator=(BPath&& other) noexcept;

    // No elements, no converter object; the element storage stays.
    void Clear();
    bool IsEmpty() const { return elements_.empty() && converter_ == nullptr; }

    // 0 with a converter object.
    int32_t GetElementCount() const { return converter_ != nullptr ? 0 : static_cast<int32_t>(elements_.size()); }
    const BPathElement* GetElements() const { return elements_.data(); }
    // Null when out of range.
    const BPathElement* GetElement(int32_t index) const;
    // The interned name, or the shared empty text when out of range or for a
    // converter path.
    const std::string& GetElementName(int32_t index) const;
    // Appends an element (dropping a converter object).
    void AddElement(const BPathElement& element);
    void AddElement(std::string_view name, uint16_t kind, uint16_t extra = 0);
    // Changes the kind of an element in range; false otherwise.
    bool SetElementKind(int32_t index, uint16_t kind);

    // The item inside another sampler's file; setting one drops the elements.
    const TConvertWrapper* GetConverter() const { return converter_.get(); }
    void SetConverter(std::unique_ptr<TConvertWrapper> converter);

    // Sum (modulo 2^32) of the low 32 bits of CityHash64 of each element name;
    // computed on demand and cached.
    uint32_t GetHash() const;
    uint32_t ComputeHash() const;
    bool IsHashValid() const { return (hashCache_.load(std::memory_order_relaxed) & kHashValid) != 0; }
    // Clears the cached hash (not for converter paths); returns false.
    bool InvalidateHash();

    // Equal element counts, equal hashes and the same interned names; kinds and
    // converter objects take no part.
    bool operator==(const BPath& other) const;
    bool operator!=(const BPath& other) const { return !(*this == other); }
    // Kinds and extras equal too; names by pointer, or with the flag equal in
    // length and equal ignoring letter case. Converter paths compare their objects.
    bool IsEqual(const BPath& other, bool ignoreCase) const;

    int32_t GetType() const;
    bool IsFile() const;
    bool IsAbsolute() const;
    bool LastIsContainer() const;

    // Orderings: converter paths first, by their objects' stored texts; then by
    // count, hash, then name pointers (valid for one run only); and by the names' bytes.
    bool operator<(const BPath& other) const;
    bool LessByName(const BPath& other) const;
    // Every element of the prefix equal (kind, extra, name) at the same place;
    // with requireRoot both must be non-empty and rooted.
    bool StartsWith(const BPath& prefix, bool requireRoot) const;

    // --- Structure ---------------------------------------------------------
    // Appends the other's elements; false (unchanged) for converter paths, an
    // other beginning with a root, or this path ending in a file name.
    bool Append(const BPath& relative);
    // Removes parent steps together with the element before them (alone after a
    // root or placeholder).
    void Normalize();
    // A relative path becomes base + its elements (left equal to the base when
    // the base refuses the append).
    void MakeAbsolute(const BPath& base);
    // `path` made absolute against `base`; the caller normalises.
    static BPath ResolveAgainst(const BPath& path, const BPath& base);
    // Relative to the base when both are rooted at the same root.
    void MakeRelative(const BPath& base);
    bool MakeMonolithPath(const BPath& monolithFile, const BPath& inner);
    bool MakeContainerPath(const BPath& containerFile, const BPath& inner);
    bool SplitContainerPath(BPath& containerFile, BPath& inner) const;
    BPath GetContainerFilePath() const;
    BPath GetContainerInnerPath() const;

    BPath GetFileName() const;
    std::string GetExtension(bool upperCase) const;
    std::string GetExtensionUpper() const { return GetExtension(true); }
    std::string GetBaseName() const;
    BPoolString GetExtensionAnsi() const;
    BPoolString GetElementNameAnsi(int32_t index) const;
    // Appends "." + extension to the file name; with maxLength > 0 the name is
    // shortened with "~" so that the whole stays within maxLength characters.
    bool AddExtension(std::string_view extension, int32_t maxLength = 0);
    BPath WithoutExtension() const;
    bool ReplaceExtension(std::string_view extension, int32_t maxLength = 0);
    void SanitizeFileName(bool alsoDots);
    // `text` (ANSI code page) after (append) or before the last element's name.
    void AddToLastName(const char* text, bool append);
    void MakeUpperCase();
    void ResolveMonolithMarkers();
    bool ResolveQzxMarkers();

    BPath GetPrefix(int32_t count) const;
    BPath DropLeadingElements(int32_t count) const;
    BPath GetFolder() const;
    BPath GetRoot() const;
    bool RemoveTrailingFolders(int32_t count);
    void MakeFolder();
    void MakeFile();

    // --- Placeholders --------------------------------------------------------
    static void SetFolderProvider(const BPathFolderProvider* provider);
    // base + the elements after a leading placeholder, when the base exists.
    BPath ResolvePlaceholder(const BPath& base) const;
    BPath ResolveAgainstCommonFiles() const;
    BPath ResolveAgainstLibrary(int32_t libraryId, int32_t secondKey) const;
    // Index of the first active sound-database folder this path lies in (the
    // folder itself included), -1 when none; both must be rooted.
    int32_t FindContainingDatabaseFolder() const;
    // One nameless library placeholder followed by what lies below the base;
    // else a copy.
    void ReplacePrefix(const BPath& base, BPath& out, bool mustExist) const;

    // --- Text forms ----------------------------------------------------------
    // Plain text in a style; null or empty text gives an empty path.
    void SetFromString(const char* text, int32_t style = kStyleNative);
    void SetFromString(const std::string& text, int32_t style = kStyleNative) { SetFromString(text.c_str(), style); }
    void SetFromAnsiString(const char* text, int32_t style = kStyleNative);
    void SetFromWideString(const std::u16string& text, int32_t style = kStyleNative);
    // A wide string of the system's C library, read in the native style.
    void SetFromWString(const std::wstring& text);
    // The portable text of patch files: plain text (backslash texts written on
    // Windows are read in their own form), "<LIBRARY>" and "<FACTORY>" first,
    // ":::m" + 3-digit length + monolith file + inner path. False when the text
    // was refused (the path is then unchanged).
    bool SetFromStoredString(const BPoolString& text, int32_t style = kStyleNative);
    // The writer of that form.
    std::string ToStoredString(int32_t style = kStyleNative) const;

    void Format(std::string& out, int32_t style, bool reverse = false) const;
    void FormatPlain(std::string& out, int32_t style) const;
    std::string ToString(int32_t style = kStyleNative) const;
    BPoolString ToAnsiString(int32_t style = kStyleNative) const;
    // The text of Format (forward, or innermost element first with the flag) in
    // the ANSI code page; a converter path gives its object's item name.
    BPoolString ToAnsiStringEx(bool reverse, int32_t style = kStyleNative) const;
    void ToAnsiStdString(std::string& out, int32_t style = kStyleNative) const;
    void ToWideString(std::u16string& out, int32_t style = kStyleNative) const;

    // The encoded text of settings: "@" + one token per element, or "#" + the
    // converter object's text. An empty path is "@". A path whose text would
    // read back as another one is written "@w" + a width + tokens whose every
    // number field has that many digits.
    BPoolString GetPersistentText() const;
    // Reads that text (names escaped UTF-16, or ANSI with the flag). False, with
    // an empty path, for a malformed or truncated text.
    bool SetFromPersistentText(const char* text, bool ansiNames = false);
    bool SetFromPersistentText(const BPoolString& text, bool ansiNames = false);

    // The binary stream form; both answer whether the stream is still good.
    bool Read(OV::GP::Stream& stream);
    bool Write(OV::GP::Stream& stream) const;

    // --- File system ---------------------------------------------------------
    // The file-system path of a plain path; false (out emptied) for other types,
    // a drive root (none exist here) and names holding a separator.
    bool ToFileSystemPath(std::filesystem::path& out) const;
    std::filesystem::path ToFileSystemPath() const;
    // An absolute path gets the nameless root; the last part is a file name
    // unless `folder` is set.
    static BPath FromFileSystemPath(const std::filesystem::path& path, bool folder = false);
    // A path of files that does not begin with a root (plain, or into a
    // monolith or container) as the working folder followed by it, normalised:
    // what a relative path given now names, wherever the working folder is
    // later. Every other path, and any path when the working folder is
    // unknown, is returned as it is.
    BPath ResolveAgainstWorkingFolder() const;

    bool Exists() const;
    bool IsExistingFolder() const;
    // Creates the missing folders from the root down; 0 when the last was
    // created, 4 otherwise (also when it already existed).
    int32_t CreateFolders(bool hideNewFolders) const;
    // Renames the file at the source to this path: 0, or 11.
    int32_t MoveFrom(const BPath& source) const;
    // 0 when the file is gone or was never there, 11 when deleting failed.
    int32_t DeleteFile() const;
    // Selector 0 creation (status change here), 1 last access, 2 last write, as
    // nanoseconds since 1970.
    bool GetFileTime(int64_t& time, int32_t selector) const;

    // A read stream in native byte order over the plain file, or over the file
    // that holds a monolith or container item from the item's first byte; null
    // for an empty path, a missing item or a file that does not open.
    std::unique_ptr<OV::GP::FileStream> OpenReadStream() const;
    // Decodes the file into the picture (PNG, JPEG, then TGA); a file that does
    // not decode still answers true. With `stretch` the picture is stretched
    // sideways from its last column. False for a null picture or no stream.
    // Defined with the front end's pictures, since this layer draws nothing.
    bool ReadPicture(OV::UIA::Picture* picture, bool stretch) const;

    // --- The deferred deletion list ("auto.qdl") ------------------------------
    // The list file in the local application-data folder; empty when that
    // folder is unknown.
    static BPath GetAutoListPath();
    // Appends an entry for this path, creating the list when missing. False
    // for an empty path, a text of 512 bytes or more, or a failed write.
    bool RememberInAutoList(uint16_t option) const;
    // Takes this path's entries out of the list. A list with a wrong header
    // or a damaged entry is left as it is. True when the list was rewritten.
    bool ForgetInAutoList() const;
    // The same for several paths in one rewrite of the list.
    static bool ForgetInAutoList(const std::vector<BPath>& paths);

private:
    void Changed() { hashCache_.store(0, std::memory_order_relaxed); }
    void ParseText(const std::string& text, int32_t style);
    // The tokens after the "@" into the elements, their widths tried as
    // earlier builds wrote them; false when they do not read to the end.
    bool ParseEncodedTokens(std::string_view text, bool ansiNames, bool strict);
    // The width after the "w" and the tokens of that width into the elements.
    bool ParseFixedWidthTokens(std::string_view text, bool ansiNames);
    // Whether the text, read as earlier builds read it, gives this path.
    bool ReadsBackAsWritten(const std::string& text) const;
    static constexpr char kFixedWidthMark = 'w';
    void CopyRange(const BPath& source, size_t first, size_t end);

    // The hash in the low 32 bits, valid while kHashValid is set; one word so
    // that threads reading one path may fill it without a race.
    static constexpr uint64_t kHashValid = uint64_t(1) << 32;
    mutable std::atomic<uint64_t> hashCache_{kHashValid};
    ElementVector elements_;
    std::unique_ptr<TConvertWrapper> converter_;
};
