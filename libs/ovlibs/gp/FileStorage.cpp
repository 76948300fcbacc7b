/*
 * Gives one file the storage interface, either through a C stdio stream or through a memory
 * mapping; opening one way first closes whatever was open. Reads, writes and seeks go to the
 * mapping when there is one, otherwise to the stream, and leave their outcome in state_, which
 * later calls consult through isUsable(). The stream path also tracks the last kind of access,
 * because reads and writes share one stdio position. Paths are stored after a successful open,
 * since close() wipes them.
 */
#include "gp/FileStorage.h"

#include "gp/FileLock.h"
#include "gp/MemoryMappedStorage.h"
#include "gp/TextEncoding.h"

#include <filesystem>
#include <system_error>

namespace OV::GP {

namespace {

constexpr int32_t kAccessRead = 1;
constexpr int32_t kAccessWrite = 2;

// Returns true for a folder too, with regular set to false; a missing path gives false for both.
// The error code overload keeps a failed lookup from throwing.
bool fileExists(const std::string& path, bool& regular)
{
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    regular = std::filesystem::is_regular_file(status);
    return std::filesystem::exists(status);
}

} // namespace

FileStorage::FileStorage() = default;

FileStorage::~FileStorage()
{
    if (state_ != kStateClosed || file_ != nullptr || mapped_ != nullptr) close();
}

void FileStorage::setPath(const FilePath& path)
{
    path_ = path;
    // Both forms of the path are kept in step, here and in the overload below.
    widePath_ = path.toWideString();
}

void FileStorage::setPath(const std::u16string& path)
{
    widePath_ = path;
    path_ = FilePath(path);
}

bool FileStorage::openStdio(const std::string& nativePath, int32_t mode, int32_t lockKind)
{
    if (state_ != kStateClosed || file_ != nullptr || mapped_ != nullptr) close();

    bool regular = false;
    const bool exists = fileExists(nativePath, regular);
    // A folder is refused with the state left closed, whereas a failed fopen or lock below leaves
    // kStateError.
    if (exists && !regular) return false;

    // A lock kind other than these two opens the file without a lock.
    const bool locking = lockKind == kLockExclusiveNoWait || lockKind == kLockExclusiveWait;
    // "wb" would empty the file before the lock is asked for, wiping a file that
    // someone else holds; a locked write open empties it only once the lock is ours.
    bool truncateAfterLock = false;
    const char* openMode = nullptr;
    switch (mode) {
    case kModeRead: openMode = "rb"; break;
    case kModeWrite:
        // A file that does not exist yet has nothing to lose, so "wb" may create it even when a
        // lock is wanted.
        truncateAfterLock = locking && exists;
        openMode = truncateAfterLock ? "r+b" : "wb";
        break;
    // "r+b" fails on a missing file and "w+b" empties an existing one, so update mode has to
    // choose by existence.
    case kModeUpdate: openMode = exists ? "r+b" : "w+b"; break;
    default: return false;
    }

    std::FILE* file = std::fopen(nativePath.c_str(), openMode);
    if (file == nullptr) {
        state_ = kStateError;
        return false;
    }
    std::unique_ptr<FileLock> lock;
    if (locking) {
        lock = std::make_unique<FileLock>(file);
        const bool locked = lockKind == kLockExclusiveNoWait ? lock->tryLock() : lock->lock();
        if (!locked) {
            std::fclose(file);
            state_ = kStateError;
            return false;
        }
        if (truncateAfterLock) {
            std::error_code error;
            // The stream has read and written nothing yet and stands at 0, so cutting the file by
            // its path leaves the position valid.
            std::filesystem::resize_file(nativePath, 0, error);
            if (error) {
                lock->unlock();
                std::fclose(file);
                state_ = kStateError;
                return false;
            }
        }
    }

    // Members are assigned only after the open, lock and truncation have succeeded; on the
    // failures above file_ stays null and the local stream is closed there.
    file_ = file;
    lock_ = std::move(lock);
    locked_ = lock_ != nullptr;
    lastAccess_ = 0;
    mode_ = mode;
    state_ = kStateGood;
    uint64_t size = 0;
    stdioSize(size);
    size_ = size;
    return true;
}

bool FileStorage::open(const std::u16string& path, int32_t mode, int32_t lockKind)
{
    if (!openStdio(toUTF8(path), mode, lockKind)) return false;
    // This must follow openStdio, whose close() would clear a path set earlier.
    setPath(path);
    return true;
}

bool FileStorage::openFilePath(const FilePath& path, int32_t mode, int32_t lockKind)
{
    // The bit test catches update as well as write: modes 2 and 3 both contain bit 2.
    if ((mode & kModeWrite) != 0) {
        if (path.kind() != FilePath::kFile) return false;
        bool regular = false;
        // "ab" creates a missing file but leaves the content alone if another process made it
        // meanwhile. openStdio then finds an existing file, so a locked write open goes through
        // truncation after the lock. If creation fails, the fopen in openStdio reports it.
        if (!fileExists(path.fullPath(), regular)) {
            // Update mode then opens the new empty file with "r+b" like any other.
            if (std::FILE* created = std::fopen(path.fullPath().c_str(), "ab")) std::fclose(created);
        }
    }
    if (!openStdio(path.fullPath(), mode, lockKind)) return false;
    setPath(path);
    return true;
}

bool FileStorage::openMapped(const FilePath& path, bool writable)
{
    if (state_ != kStateClosed || file_ != nullptr || mapped_ != nullptr) close();
    auto mapped = std::make_unique<MemoryMappedStorage>();
    if (!mapped->open(path.fullPath(), writable)) {
        state_ = kStateError;
        return false;
    }
    mapped_ = std::move(mapped);
    // size() looks at this mode to decide whether the cached size may be used.
    mode_ = writable ? kModeUpdate : kModeRead;
    state_ = kStateGood;
    size_ = mapped_->size();
    setPath(path);
    return true;
}

void FileStorage::close()
{
    if (file_ != nullptr) {
        if (lock_ != nullptr) {
            // Buffered bytes must reach the file while the lock is still held; if fclose wrote
            // them after the unlock, they could land on top of the next holder's data.
            std::fflush(file_);
            lock_->unlock();
        }
        std::fclose(file_);
        file_ = nullptr;
    }
    lock_.reset();
    if (mapped_ != nullptr) {
        mapped_->flush();
        mapped_->close();
        mapped_.reset();
    }
    mode_ = kModeNone;
    state_ = kStateClosed;
    size_ = 0;
    locked_ = false;
    lastAccess_ = 0;
    path_.clear();
    widePath_.clear();
}

// Measures by seeking to the end and returning: in a 10-byte file at position 4 it reads 10, goes
// back to 4 and sets size to 10. On failure size is left untouched.
bool FileStorage::stdioSize(uint64_t& size)
{
    // Seeking to the end and back also hands buffered writes to the system.
    const long position = std::ftell(file_);
    if (position < 0 || std::fseek(file_, 0, SEEK_END) != 0) return false;
    const long end = std::ftell(file_);
    const bool back = std::fseek(file_, position, SEEK_SET) == 0;
    // The seeks above count as the positioning call between a read and a write, so prepareAccess
    // need not add one.
    lastAccess_ = 0;
    if (end < 0 || !back) return false;
    size = static_cast<uint64_t>(end);
    return true;
}

void FileStorage::flush()
{
    // Reset first, so that a failed measurement reports 0 and not an outdated size.
    size_ = 0;
    if (file_ != nullptr) {
        // Buffered bytes that cannot be written now are lost: the storage says so.
        if (std::fflush(file_) != 0) {
            state_ = kStateError;
            // The failure now lives in state_; the stream's own flag is cleared so that it does
            // not colour later calls.
            std::clearerr(file_);
        }
        uint64_t size = 0;
        if (stdioSize(size)) size_ = size;
    } else if (mapped_ != nullptr) {
        mapped_->flush();
        size_ = mapped_->size();
    } else {
        state_ = kStateError;
    }
}

uint64_t FileStorage::size()
{
    // Without write access the size taken at opening is reused; otherwise it is measured again, as
    // writes may have extended the file. If measuring fails, the last known size is returned.
    if ((mode_ & kModeWrite) == 0) return size_;
    if (file_ != nullptr) {
        uint64_t size = 0;
        if (stdioSize(size)) size_ = size;
    } else if (mapped_ != nullptr) {
        size_ = mapped_->size();
    }
    return size_;
}

void FileStorage::prepareAccess(int32_t access)
{
    // Seeking by 0 keeps the position but makes the switch legal. A read followed by a write finds
    // lastAccess_ 1 against access 2 and seeks; two reads in a row do not.
    if (lastAccess_ != 0 && lastAccess_ != access) std::fseek(file_, 0, SEEK_CUR);
    lastAccess_ = access;
}

// A short read is an error even though the bytes it got are delivered. In a 10-byte file read from
// the start, asking for 4 gives kStateGood, 10 gives kStateEnd, and 12 returns 10 with
// kStateError.
uint64_t FileStorage::read(void* destination, uint64_t length)
{
    if (!isUsable()) return 0;
    if (mapped_ != nullptr) {
        const uint64_t got = mapped_->read(destination, length);
        if (got < length) {
            state_ = kStateError;
        } else {
            state_ = mapped_->position() == mapped_->size() ? kStateEnd : kStateGood;
        }
        return got;
    }
    if (file_ == nullptr) return 0;
    prepareAccess(kAccessRead);
    // A zero length skips fread but still runs the look ahead below, so it can report the end of
    // the file.
    const uint64_t got = length == 0 ? 0 : std::fread(destination, 1, static_cast<size_t>(length), file_);
    if (got < length) {
        state_ = kStateError;
        std::clearerr(file_);
        return got;
    }
    // One byte ahead tells whether the file ends here.
    const int next = std::getc(file_);
    if (next == EOF) {
        // The end-of-file flag is sticky: left set, it would make later reads give up without
        // trying the file again.
        std::clearerr(file_);
        state_ = kStateEnd;
    } else {
        // Pushing the byte back also restores the position, so tellImpl() counts only the bytes
        // handed out.
        std::ungetc(next, file_);
        state_ = kStateGood;
    }
    return got;
}

// The result is all or nothing: a partial write returns 0, although some bytes may already be in
// the file and the position may have moved.
uint64_t FileStorage::write(const void* source, uint64_t length)
{
    if (!isUsable()) return 0;
    if (mapped_ != nullptr) {
        // A mapped file never grows; a write that does not fit counts as failed.
        if (mapped_->write(source, length) != length) {
            state_ = kStateError;
            return 0;
        }
        state_ = kStateGood;
        return length;
    }
    if (file_ == nullptr) return 0;
    prepareAccess(kAccessWrite);
    const uint64_t written = length == 0 ? 0 : std::fwrite(source, 1, static_cast<size_t>(length), file_);
    if (written < length) {
        state_ = kStateError;
        std::clearerr(file_);
        return 0;
    }
    // Good means that stdio took the bytes; a full disk may show only when flush() writes them
    // out.
    state_ = kStateGood;
    return length;
}

int64_t FileStorage::tellImpl()
{
    if (mapped_ != nullptr) return mapped_->tellImpl();
    if (file_ == nullptr) return -1;
    const long position = std::ftell(file_);
    if (position < 0) {
        state_ = kStateError;
        return -1;
    }
    return position;
}

int64_t FileStorage::remaining()
{
    if (mapped_ != nullptr) return mapped_->remaining();
    if (file_ == nullptr) return -1;
    const long position = std::ftell(file_);
    // Unlike tellImpl(), a failed query here leaves state_ as it was.
    if (position < 0) return -1;
    const uint64_t end = size();
    // A position beyond the end must give 0, because the unsigned subtraction would wrap. With 10
    // bytes, position 4 leaves 6 and position 12 leaves 0.
    return static_cast<uint64_t>(position) >= end ? 0 : static_cast<int64_t>(end - static_cast<uint64_t>(position));
}

void FileStorage::seekImpl(int64_t offset, int32_t origin)
{
    if (file_ == nullptr && mapped_ == nullptr) return;
    // A relative seek needs a usable state, while a seek from the beginning or the end is also the
    // way back from kStateError.
    if (origin == kSeekCurrent && !isUsable()) return;
    bool ok;
    if (mapped_ != nullptr) {
        if (origin != kSeekBegin && origin != kSeekCurrent && origin != kSeekEnd) {
            // An unknown origin does not move the mapping; only its present state is taken over.
            // For a stream the switch below returns with state_ unchanged.
            ok = mapped_->isUsable();
        } else {
            // The mapping keeps its state on success; start it clean to see this seek's outcome.
            mapped_->setState(kStateGood);
            mapped_->seekImpl(offset, origin);
            ok = mapped_->isUsable();
        }
    } else {
        int whence;
        switch (origin) {
        case kSeekBegin: whence = SEEK_SET; break;
        case kSeekCurrent: whence = SEEK_CUR; break;
        case kSeekEnd: whence = SEEK_END; break;
        default: return;
        }
        ok = std::fseek(file_, static_cast<long>(offset), whence) == 0;
        lastAccess_ = 0;
    }
    if (!ok) {
        state_ = kStateError;
    } else if (state_ == kStateClosed || state_ == kStateError) {
        state_ = kStateGood;
    }
}

} // namespace OV::GP
