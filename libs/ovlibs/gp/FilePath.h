#pragma once
// The library's value type for a location on disk: a file, a folder, a root, or
// an item inside a file container (the sub-path after the last separator that
// begins with "<"). Texts are UTF-8; the separator is "/".

#include "gp/KnownFolders.h"

#include <cstdint>
#include <memory>
#include <string>

namespace OV::GP {

class FileType;
class Stream;
struct FileInfo;

class FilePath {
public:
    enum Kind : int32_t { kNone = 0, kFile = 1, kFolder = 2, kRoot = 3 };

    FilePath();
    FilePath(const std::string& text);
    FilePath(const char* text);
    FilePath(const std::u16string& text);
    FilePath(const FilePath& other);
    // Re-derives the other path as a file (1), its folder (2) or its root (3).
    FilePath(const FilePath& other, int32_t wantedKind);
    FilePath& operator=(const FilePath& other);
    ~FilePath();

    bool operator==(const FilePath& other) const;
    void clear();
    bool isEmpty() const { return kind_ == kNone; }

    // Setters; every one ends with a parse.
    bool setPath(const std::string& text);        // always true
    bool setPathChecked(const std::string& text); // parse's verdict
    // Kind 0 or 3 becomes a folder, a file keeps its name; without complete the
    // current drive goes in front. Always true.
    bool setFolderPath(const std::string& text, bool complete = true);
    void setFileName(const std::string& name, bool withExtension = false);
    void setExtension(const std::string& extension, bool includesDot = false);
    bool setFileType(const FileType* type);
    bool updateFileType();
    void appendToFileName(const std::string& text, bool raw = false);
    void appendFolders(bool makerFolder, const char* subFolder);

    // Re-derives the parts from the full text; answers well-formedness unless report is set.
    bool parse(bool report = false);
    static void splitSubPath(std::string& fullText, std::string& subPath);

    const std::string& fullPath() const { return fullPath_; }
    const std::string& drive() const { return drive_; }
    const std::string& directory() const { return directory_; }
    const std::string& name() const { return fileName_; }
    const std::string& extension() const { return extension_; }
    const std::string& subPath() const { return subPath_; }
    const FileType* fileType() const { return fileType_; }
    int32_t kind() const { return kind_; }
    bool isRelative() const { return relative_; }
    const FilePath* shortcut() const { return shortcut_.get(); }
    void setShortcut(const FilePath& link);

    std::string getDirectory(bool withDrive = true) const;
    std::string getFileName(bool withExtension = true) const;
    // The extension as stored (".txt"), or without its dot; empty when there is none.
    std::string getExtension(bool withDot) const;
    // Cleared, then the folder the text names.
    FilePath& setFolderFromText(const std::string& text);
    // Full path followed by the container sub-path.
    std::string text() const { return fullPath_ + subPath_; }
    void toWideString(std::u16string& out) const;
    std::u16string toWideString() const;

    bool getParent(FilePath& parent) const;
    // False for folder texts (use folderExists) and, without touching the disk,
    // for drive-letter paths; a container sub-path must name an item.
    bool exists() const;
    bool folderExists() const;
    bool createFolder() const;
    bool createFolders(bool recursive) const;
    bool createEmptyFile() const;
    bool deleteFile() const;
    bool removeFolder() const;
    // The folder with everything in it; true when it does not exist. Links
    // inside are removed, never followed.
    bool deleteFolderTree() const;
    bool renameFolder(const FilePath& target) const;
    // Moves a plain file over the target, replacing it in one step (same file system).
    bool renameFile(const FilePath& target) const;
    // A rename within one file system; false when the destination exists.
    bool moveTo(const FilePath& destination) const;
    // To the desktop's Trash; when that fails, deleted only under the flag. On
    // success `recycled` (when given) becomes a copy of this path.
    bool moveToRecycleBin(bool deleteIfNotRecycled, FilePath* recycled = nullptr) const;
    bool getFileInfo(FileInfo& info) const;
    // Shortcuts are symbolic links whose names end in ".lnk".
    bool createShellLink(const FilePath& linkLocation) const;
    // True when the link resolves to an existing target whose text is well-formed;
    // out is unchanged when the link does not resolve.
    static bool resolveShortcut(const std::string& shortcutFile, FilePath& out, uint32_t flags);

    // The well-known folders; each answers false and leaves the path as it
    // was when the folder cannot be determined. The ones with a maker flag
    // append the maker's folder name when it is set, then the sub-folder.
    bool setToShellFolder(KnownFolderId folder);
    bool setToDocuments(bool makerFolder, const char* subFolder);
    bool setToLocalAppData(bool makerFolder, const char* subFolder);
    bool setToCommonProgramFiles(bool makerFolder);
    bool setToCommonDocuments(bool makerFolder, const char* subFolder);
    bool setToProgramFiles(bool makerFolder, const char* subFolder);
    // From the environment variable "CommonProgramFiles(x86)"; false without it.
    bool setToCommonProgramFilesX86(bool makerFolder);
    // TMPDIR, else /tmp; false for a folder text of 1024 bytes or more.
    bool setToTempFolder();
    bool setToDesktop();
    bool setToUserProfile();
    bool setToMusic();
    bool setToPictures();

    std::string toFileURL() const;
    void toFileURL(std::string& out) const;
    // Kind reset and parsed from the path a file URL names; false (path unchanged)
    // for a text that is not a file URL.
    bool setFromFileURL(const std::string& url);
    // The path of a file URL whose text is escaped once more ("%2520" for a
    // blank); empty for a text that is not a file URL.
    static FilePath fromEscapedFileURL(const std::string& url);

    // Stored form: version 3, syntax 1, kind, then the file URL (with the sub-path
    // of a file) and a zero byte. Reading also takes the older forms 1 and 2; false
    // (path empty) for a cut stream or a text longer than 4095 bytes, which is read
    // to its zero byte so that the stream stays in step.
    void write(Stream& stream) const;
    bool read(Stream& stream);

    // Size of the file, or of the container item the sub-path names; 0 on failure.
    static uint64_t size(const FilePath& path);

private:
    // A path on a drive letter ("C:"), which never exists on this system.
    bool hasDriveLetter() const;
    bool readOldForm(Stream& stream, uint32_t version, uint8_t origin, uint8_t kind);

    std::string fullPath_;
    std::string drive_;
    std::string directory_;
    std::string fileName_;
    std::string extension_;
    std::string subPath_;
    const FileType* fileType_ = nullptr;
    int32_t kind_ = kNone;
    std::unique_ptr<FilePath> shortcut_;
    bool relative_ = false;
};

bool copyFile(const std::string& source, const std::string& target, bool failIfExists);
// A move that copies across file systems; false when the target exists.
bool moveFile(const std::string& source, const std::string& target);
bool resolveShellLink(const char* linkPath, FilePath& out, bool quiet);
bool fileURLOfPathText(std::string& out, const FilePath& path);
bool escapeURL(std::string& out, const std::string& text, bool unescapeFirst);
bool setURLText(std::string& target, const std::string& text);

} // namespace OV::GP
