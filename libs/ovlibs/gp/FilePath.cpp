#include "gp/FilePath.h"

#include "gp/FileType.h"
#include "gp/KnownFolders.h"
#include "gp/TextConversion.h"
#include "gp/TextEncoding.h"
#include "platform/FileStatus.h"

namespace OV::GP {

namespace {

constexpr char kSeparator = '/';

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool startsWithDriveLetter(const std::string& text)
{
    return text.size() >= 2 && isAsciiLetter(text[0]) && text[1] == ':';
}

// Splits a text without a network prefix into drive, directory, name and
// extension: a letter and a colon at the start are the drive, the directory runs
// to the last separator, the extension is the last component from its last dot.
void splitLocal(const std::string& text, std::string& drive, std::string& directory, std::string& name,
                std::string& extension)
{
    size_t start = 0;
    if (startsWithDriveLetter(text)) {
        drive = text.substr(0, 2);
        start = 2;
    }
    const size_t lastSeparator = text.rfind(kSeparator);
    size_t nameStart = start;
    if (lastSeparator != std::string::npos && lastSeparator >= start) {
        directory = text.substr(start, lastSeparator + 1 - start);
        nameStart = lastSeparator + 1;
    }
    const size_t dot = text.rfind('.');
    if (dot != std::string::npos && dot >= nameStart) {
        name = text.substr(nameStart, dot - nameStart);
        extension = text.substr(dot);
    } else {
        name = text.substr(nameStart);
    }
}

} // namespace

FilePath::FilePath() = default;

FilePath::FilePath(const std::string& text) : fullPath_(text)
{
    parse();
}

FilePath::FilePath(const char* text) : fullPath_(text != nullptr ? text : "")
{
    parse();
}

FilePath::FilePath(const std::u16string& text)
    : fullPath_(toUTF8(text))
{
    parse();
}

FilePath::FilePath(const FilePath& other)
    : fullPath_(other.fullPath_),
      drive_(other.drive_),
      directory_(other.directory_),
      fileName_(other.fileName_),
      extension_(other.extension_),
      subPath_(other.subPath_),
      fileType_(other.fileType_),
      kind_(other.kind_),
      shortcut_(other.shortcut_ ? std::make_unique<FilePath>(*other.shortcut_) : nullptr),
      relative_(other.relative_)
{
}

FilePath::FilePath(const FilePath& other, int32_t wantedKind)
{
    switch (wantedKind) {
    case kFile:
        fullPath_ = other.fullPath_ + other.subPath_;
        parse();
        fileType_ = other.fileType_;
        break;
    case kFolder:
        fullPath_ = other.drive_ + other.directory_;
        kind_ = kFolder;
        parse();
        break;
    case kRoot:
        fullPath_ = other.drive_;
        kind_ = kRoot;
        parse();
        break;
    default:
        break;
    }
}

FilePath& FilePath::operator=(const FilePath& other)
{
    if (this == &other)
        return *this;
    fullPath_ = other.fullPath_;
    drive_ = other.drive_;
    directory_ = other.directory_;
    fileName_ = other.fileName_;
    extension_ = other.extension_;
    subPath_ = other.subPath_;
    fileType_ = other.fileType_;
    kind_ = other.kind_;
    // Copy before replacing: the other's shortcut may hang below our own.
    std::unique_ptr<FilePath> link = other.shortcut_ ? std::make_unique<FilePath>(*other.shortcut_) : nullptr;
    shortcut_ = std::move(link);
    relative_ = other.relative_;
    return *this;
}

FilePath::~FilePath() = default;

bool FilePath::operator==(const FilePath& other) const
{
    return subPath_ == other.subPath_ && fullPath_ == other.fullPath_;
}

void FilePath::clear()
{
    fullPath_.clear();
    drive_.clear();
    directory_.clear();
    fileName_.clear();
    extension_.clear();
    subPath_.clear();
    fileType_ = nullptr;
    kind_ = kNone;
    shortcut_.reset();
    relative_ = false;
}

void FilePath::splitSubPath(std::string& fullText, std::string& subPath)
{
    subPath.clear();
    const size_t lastSeparator = fullText.rfind(kSeparator);
    const size_t from = lastSeparator == std::string::npos ? 0 : lastSeparator + 1;
    size_t open = fullText.find('<', from);
    if (open == std::string::npos)
        return;
    // "<" is an ordinary character of file names here: a text naming a file is
    // that file, and an item's container is the first file the text names.
    // Texts naming nothing keep the first "<", so nested items stay together;
    // drive letters never name anything here.
    const bool onDrive = startsWithDriveLetter(fullText);
    const auto isFile = [onDrive](const std::string& text) {
        platform::FileStatus status;
        return !onDrive && platform::queryFileStatus(text, true, status) && !status.isDirectory;
    };
    if (isFile(fullText))
        return;
    for (size_t at = open; at != std::string::npos; at = fullText.find('<', at + 1)) {
        if (isFile(fullText.substr(0, at))) {
            open = at;
            break;
        }
    }
    subPath = fullText.substr(open);
    fullText.erase(open);
}

bool FilePath::parse(bool report)
{
    shortcut_.reset();
    // The sub-path is part of the text being parsed; setters that drop it clear it first.
    std::string text = fullPath_ + subPath_;
    subPath_.clear();
    drive_.clear();
    directory_.clear();
    fileName_.clear();
    extension_.clear();
    relative_ = false;

    if (text.empty()) {
        fullPath_.clear();
        kind_ = kNone;
        fileType_ = nullptr;
        return true;
    }
    if (text.size() == 2 && startsWithDriveLetter(text)) {
        fullPath_ = text;
        drive_ = text;
        kind_ = kRoot;
        fileType_ = FileType::get(FileType::kVolume);
        return true;
    }

    splitSubPath(text, subPath_);
    if (kind_ == kFolder && !text.empty() && text.back() != kSeparator)
        text += kSeparator;
    fullPath_ = text;

    if (text.size() >= 2 && text[0] == kSeparator && text[1] == kSeparator) {
        // Network text: the server and the share are the drive.
        const size_t afterServer = text.find(kSeparator, 2);
        const size_t afterShare =
            afterServer == std::string::npos ? std::string::npos : text.find(kSeparator, afterServer + 1);
        if (afterShare == std::string::npos) {
            drive_ = text;
        } else {
            drive_ = text.substr(0, afterShare);
            std::string ignoredDrive;
            splitLocal(text.substr(afterShare), ignoredDrive, directory_, fileName_, extension_);
        }
    } else {
        splitLocal(text, drive_, directory_, fileName_, extension_);
    }
    // A last component such as ".cfg" is a name, not an extension.
    if (fileName_.empty() && !extension_.empty()) {
        fileName_ = extension_;
        extension_.clear();
    }

    switch (kind_) {
    case kNone:
        if (!fileName_.empty()) {
            kind_ = kFile;
        } else if (!directory_.empty()) {
            kind_ = kFolder;
            subPath_.clear();
            fileType_ = FileType::get(FileType::kDirectory);
        } else if (!drive_.empty()) {
            kind_ = kRoot;
            subPath_.clear();
            fileType_ = FileType::get(FileType::kVolume);
        } else {
            subPath_.clear();
        }
        break;
    case kFolder:
        subPath_.clear();
        fileType_ = FileType::get(FileType::kDirectory);
        break;
    case kRoot:
        subPath_.clear();
        fileType_ = FileType::get(FileType::kVolume);
        break;
    default:
        break;
    }
    if (kind_ == kFile) {
        // Without a drive a path is absolute when it starts at the root; a drive
        // without a directory ("C:a.wav") is relative to that drive's current folder.
        relative_ = drive_.empty() ? directory_.empty() || directory_.front() != kSeparator : directory_.empty();
    }

    if (report)
        return true;
    const bool placed = kind_ == kNone || kind_ == kRoot || !directory_.empty() || relative_;
    return placed && !(kind_ == kFile && fileName_.empty()) && (kind_ == kFile || extension_.empty());
}

bool FilePath::setPath(const std::string& text)
{
    setPathChecked(text);
    return true;
}

bool FilePath::setPathChecked(const std::string& text)
{
    kind_ = kNone;
    fullPath_ = text;
    subPath_.clear();
    return parse();
}

bool FilePath::setFolderPath(const std::string& text, bool complete)
{
    if (kind_ == kNone || kind_ == kRoot)
        kind_ = kFolder;
    std::string folder = text;
    if (!folder.empty() && folder.back() != kSeparator)
        folder += kSeparator;
    if (!complete)
        folder = drive_ + folder;
    fullPath_ = folder + fileName_ + extension_;
    subPath_.clear();
    parse();
    return true;
}

void FilePath::setFileName(const std::string& name, bool withExtension)
{
    fullPath_ = drive_ + directory_ + name + (withExtension ? std::string() : extension_);
    if (kind_ == kFolder || kind_ == kRoot)
        fileType_ = nullptr;
    kind_ = kFile;
    subPath_.clear();
    parse();
}

void FilePath::setExtension(const std::string& extension, bool includesDot)
{
    // No dot for an empty extension: that removes the extension.
    const bool addDot = !includesDot && !extension.empty();
    fullPath_ = drive_ + directory_ + fileName_ + (addDot ? "." : "") + extension;
    subPath_.clear();
    parse();
}

bool FilePath::setFileType(const FileType* type)
{
    const bool changed = fileType_ != type;
    fileType_ = type;
    return changed;
}

bool FilePath::updateFileType()
{
    if (kind_ != kFile || extension_.size() < 2)
        return false;
    const FileType* type = findFileTypeByExtension(extension_.substr(1));
    if (type == nullptr || type == FileType::get(FileType::kUnknown))
        return false;
    return setFileType(type);
}

void FilePath::appendToFileName(const std::string& text, bool raw)
{
    std::string name = fileName_ + extension_;
    if (!raw)
        name += '.';
    name += text;
    setFileName(name, true);
}

void FilePath::appendFolders(bool makerFolder, const char* subFolder)
{
    if (makerFolder)
        setFolderPath(getDirectory(true) + makerFolderName(), true);
    if (subFolder != nullptr && *subFolder != '\0')
        setFolderPath(getDirectory(true) + subFolder, true);
}

void FilePath::setShortcut(const FilePath& link)
{
    shortcut_ = std::make_unique<FilePath>(link);
}

std::string FilePath::getDirectory(bool withDrive) const
{
    return withDrive ? drive_ + directory_ : directory_;
}

std::string FilePath::getFileName(bool withExtension) const
{
    return withExtension ? fileName_ + extension_ : fileName_;
}

std::string FilePath::getExtension(bool withDot) const
{
    return withDot || extension_.empty() ? extension_ : extension_.substr(1);
}

FilePath& FilePath::setFolderFromText(const std::string& text)
{
    clear();
    setFolderPath(text);
    return *this;
}

void FilePath::toWideString(std::u16string& out) const
{
    out = utf8ToWide(fullPath_);
}

std::u16string FilePath::toWideString() const
{
    std::u16string out;
    toWideString(out);
    return out;
}

bool FilePath::hasDriveLetter() const
{
    return drive_.size() == 2 && drive_[1] == ':';
}

bool FilePath::getParent(FilePath& parent) const
{
    parent.clear();
    switch (kind_) {
    case kFile:
        parent.kind_ = kFolder;
        parent.fullPath_ = drive_ + directory_;
        parent.parse();
        return true;
    case kRoot:
        parent = *this;
        return false;
    case kFolder: {
        // The separator before the last folder, searched within the directory so
        // that the separators of a network drive never count.
        if (directory_.size() < 2)
            return false;
        const size_t beforeLast = directory_.rfind(kSeparator, directory_.size() - 2);
        if (beforeLast == std::string::npos)
            return false;
        const bool outer = beforeLast > 0 && directory_.rfind(kSeparator, beforeLast - 1) != std::string::npos;
        if (!outer && !drive_.empty()) {
            parent.kind_ = kRoot;
            parent.fullPath_ = drive_;
        } else {
            parent.kind_ = kFolder;
            parent.fullPath_ = drive_ + directory_.substr(0, beforeLast + 1);
        }
        parent.parse();
        return true;
    }
    default:
        return false;
    }
}

} // namespace OV::GP
