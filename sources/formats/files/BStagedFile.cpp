#include "formats/files/BStagedFile.h"

#include "formats/files/UserFolders.h"
#include "platform/FileLock.h"
#include "platform/Uuid.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace staged_file {

namespace fs = std::filesystem;

constexpr const char* kJournalFolder = "Staging";
constexpr const char* kJournalExtension = ".journal";

fs::path JournalFolder()
{
    const BPath folder = GetLocalAppDataFolder();
    fs::path path;
    if (folder.IsEmpty() || !folder.ToFileSystemPath(path) || path.empty())
        return {};
    return path / kJournalFolder;
}

bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Records of '+' (listed) or '-' (unlisted), the path's byte count, ':', the
// path and a newline: a path may hold any byte. The temporaries still listed;
// a torn last record (the crash came during its write) is ignored.
std::map<std::string, int> StillListed(const std::string& text)
{
    std::map<std::string, int> listed;
    size_t at = 0;
    while (at < text.size()) {
        const char mark = text[at];
        const size_t colon = text.find(':', at);
        if ((mark != '+' && mark != '-') || colon == std::string::npos || colon == at + 1)
            break;
        size_t length = 0;
        try {
            length = std::stoul(text.substr(at + 1, colon - at - 1));
        } catch (const std::exception&) {
            break;
        }
        if (length > text.size() - colon - 1 || colon + 1 + length >= text.size() || text[colon + 1 + length] != '\n')
            break;
        std::string path = text.substr(colon + 1, length);
        if (mark == '+')
            ++listed[path];
        else if (--listed[path] <= 0)
            listed.erase(path);
        at = colon + 2 + length;
    }
    return listed;
}

// This process's journal: open while it lists a temporary, removed once it
// lists none, so that a journal left behind always tells of a crash. Its
// lock shows other processes that its writer still runs.
class Journal {
public:
    static Journal& Instance()
    {
        static Journal journal;
        return journal;
    }

    void Record(char mark, const fs::path& temporary)
    {
        std::lock_guard lock(mutex_);
        // Absolute: the clean may run in another working folder.
        std::error_code error;
        const fs::path absolute = fs::absolute(temporary, error);
        const std::string text = (error ? temporary : absolute).string();
        if (mark == '+' ? !EnsureOpen() : listedPaths_.find(text) == listedPaths_.end())
            return;
        std::fprintf(file_, "%c%zu:", mark, text.size());
        std::fwrite(text.data(), 1, text.size(), file_);
        std::fputc('\n', file_);
        // In the system's hands at once: a killed process loses nothing of it.
        std::fflush(file_);
        if (mark == '+') {
            ++listedPaths_[text];
        } else if (--listedPaths_[text] <= 0) {
            listedPaths_.erase(text);
            if (listedPaths_.empty())
                CloseAndRemove();
        }
    }

    bool IsOwn(const fs::path& journal)
    {
        std::lock_guard lock(mutex_);
        std::error_code error;
        return file_ != nullptr && fs::equivalent(journal, path_, error);
    }

private:
    ~Journal()
    {
        if (file_ != nullptr && listedPaths_.empty())
            CloseAndRemove();
    }

    bool EnsureOpen()
    {
        if (file_ != nullptr)
            return true;
        const fs::path folder = JournalFolder();
        if (folder.empty())
            return false;
        std::error_code error;
        fs::create_directories(folder, error);
        const platform::UuidBytes id = platform::randomUuid();
        std::string name = "journal-";
        for (uint8_t byte : id) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", byte);
            name += hex;
        }
        path_ = folder / (name + kJournalExtension);
        file_ = std::fopen(path_.c_str(), "a");
        if (file_ == nullptr)
            return false;
        if (!platform::lockWholeFile(platform::descriptorOf(file_), false)) {
            std::fclose(file_);
            file_ = nullptr;
            fs::remove(path_, error);
            return false;
        }
        return true;
    }

    void CloseAndRemove()
    {
        std::fclose(file_);
        file_ = nullptr;
        std::error_code error;
        fs::remove(path_, error);
    }

    std::mutex mutex_;
    std::FILE* file_ = nullptr;
    fs::path path_;
    std::map<std::string, int> listedPaths_;
};

// The temporaries a journal of an ended process lists go, then the journal;
// false when its process still holds it.
bool ClearJournal(const fs::path& journal)
{
    std::FILE* file = std::fopen(journal.c_str(), "r+");
    if (file == nullptr)
        return false;
    if (!platform::lockWholeFile(platform::descriptorOf(file), false)) {
        std::fclose(file);
        return false;
    }
    std::string text;
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, got);
    std::error_code error;
    for (const auto& [path, count] : StillListed(text)) {
        // Only what this program names as its temporaries, and no folder.
        const fs::path temporary(path);
        if (EndsWith(temporary.filename().string(), BStagedFile::kTemporarySuffix) &&
            fs::is_regular_file(fs::symlink_status(temporary, error)))
            fs::remove(temporary, error);
    }
    fs::remove(journal, error);
    std::fclose(file);
    return true;
}

// A rename that never replaces: a second link fails on an existing name. Where
// the file system has no links, a rename after a look.
bool MoveIfFree(const BPath& from, const BPath& to)
{
    fs::path source;
    fs::path target;
    if (!from.ToFileSystemPath(source) || !to.ToFileSystemPath(target))
        return false;
    std::error_code error;
    fs::create_hard_link(source, target, error);
    if (!error) {
        fs::remove(source, error);
        return true;
    }
    if (error == std::errc::file_exists || fs::exists(fs::symlink_status(target, error)))
        return false;
    fs::rename(source, target, error);
    return !error;
}

} // namespace staged_file

BStagedFile::BStagedFile(BPath target, bool replace)
    : target_(std::move(target)), temporary_(TemporaryPathOf(target_)), replace_(replace)
{
}

BStagedFile::~BStagedFile() { Discard(); }

BPath BStagedFile::TemporaryPathOf(const BPath& target)
{
    if (target.GetType() != BPath::kTypePlain)
        return BPath();
    BPath temporary = target.GetFolder();
    const std::string name = target.GetFileName().ToString() + kTemporarySuffix;
    if (!temporary.Append(BPath(name.c_str(), false)))
        return BPath();
    return temporary;
}

bool BStagedFile::Open()
{
    std::filesystem::path temporary;
    if (listed_ || temporary_.IsEmpty() || !temporary_.ToFileSystemPath(temporary))
        return false;
    List(temporary);
    listed_ = true;
    // Create keeps old bytes: a temporary a crash left under this name is emptied.
    if (file_.Open(temporary_, true, true, BFileBase::kAnyType, nullptr, nullptr) != kFileOK ||
        file_.Seek(0, kFileSeekBegin) != kFileOK || file_.Truncate() != kFileOK) {
        Discard();
        return false;
    }
    return true;
}

bool BStagedFile::Commit()
{
    if (!listed_)
        return false;
    const bool closed = file_.Close() == kFileOK;
    if (!closed || !(replace_ ? target_.MoveFrom(temporary_) == kFileOK : staged_file::MoveIfFree(temporary_, target_))) {
        Discard();
        return false;
    }
    Unlist(temporary_.ToFileSystemPath());
    listed_ = false;
    return true;
}

void BStagedFile::Discard()
{
    if (!listed_)
        return;
    file_.Close();
    temporary_.DeleteFile();
    Unlist(temporary_.ToFileSystemPath());
    listed_ = false;
}

void BStagedFile::List(const std::filesystem::path& temporary)
{
    staged_file::Journal::Instance().Record('+', temporary);
}

void BStagedFile::Unlist(const std::filesystem::path& temporary)
{
    staged_file::Journal::Instance().Record('-', temporary);
}

void BStagedFile::RemoveStale()
{
    namespace fs = std::filesystem;
    const fs::path folder = staged_file::JournalFolder();
    std::error_code error;
    if (folder.empty() || !fs::is_directory(folder, error))
        return;
    std::vector<fs::path> journals;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->path().extension() == staged_file::kJournalExtension)
            journals.push_back(it->path());
    for (const fs::path& journal : journals)
        if (!staged_file::Journal::Instance().IsOwn(journal))
            staged_file::ClearJournal(journal);
}
