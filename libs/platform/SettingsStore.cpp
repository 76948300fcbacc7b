/*
 * Keeps settings in a map in memory and writes them back merged with what is on disk. load() fills
 * keys_ and copies it to loaded_, the baseline; set(), createKey(), erase() and deleteKeyTree()
 * change keys_ and mark dirty_. save() locks the folder, reads the file again, has applyChanges()
 * carry the difference between loaded_ and keys_ onto it, and swaps the result in through a
 * temporary file. serializeKeys() makes the text and parseKeys() accepts it whole or not at all.
 * The members have no lock, so threads sharing one store must take turns.
 */
#include "platform/SettingsStore.h"

#include "platform/AsciiCase.h"

#include "platform/KnownFolders.h"
#include "platform/PercentCoding.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// parseKeys() compares the whole first line with this, so changing it makes every existing file
// count as damaged.
constexpr std::string_view kHeader = "TessaroSettings 1";
// A store is a few kilobytes; anything far larger is not ours.
constexpr uint64_t kMaxFileBytes = 64ull << 20;

std::string lowered(std::string_view text) { return toLowerASCII(text); }

// Key paths are kept without leading or trailing separators.
std::string_view trimmedKey(std::string_view key)
{
    // "\A\B\" becomes "A\B", and a path of separators alone becomes empty. The result points into
    // the caller's text and must not outlive it.
    while (!key.empty() && key.front() == '\\')
        key.remove_prefix(1);
    while (!key.empty() && key.back() == '\\')
        key.remove_suffix(1);
    return key;
}

const char kHex[] = "0123456789abcdef";

// Every field starts with ':' so that an empty text has a form; bytes that would
// break the line structure are written as %XX.
void appendEscaped(std::string& out, std::string_view text)
{
    out += ':';
    for (unsigned char c : text) {
        // Blanks separate fields and line feeds end lines, so neither may appear raw; '%' is
        // escaped too, or decoding would be ambiguous. "a b%" becomes ":a%20b%25". Bytes from 0x80
        // up pass unchanged, which keeps UTF-8 text as it is.
        if (c <= 0x20 || c == 0x7F || c == '%') {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
}

bool unescape(std::string_view field, std::string& out)
{
    if (field.empty() || field.front() != ':')
        return false;
    return percentDecode(field.substr(1), out);
}

bool unhex(std::string_view field, std::string& out)
{
    // The parity test keeps field[i + 1] inside the field: ":0aff" has four digits and gives two
    // bytes, ":0af" is refused, and ":" alone is a valid empty value.
    if (field.empty() || field.front() != ':' || (field.size() - 1) % 2 != 0)
        return false;
    out.clear();
    for (size_t i = 1; i < field.size(); i += 2) {
        const int high = hexDigitValue(field[i]);
        const int low = hexDigitValue(field[i + 1]);
        if (high < 0 || low < 0)
            return false;
        out += static_cast<char>(high * 16 + low);
    }
    return true;
}

bool parseNumber(std::string_view field, uint64_t limit, uint64_t& out)
{
    if (field.empty())
        return false;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), out);
    // The whole field must be digits: "12x" stops early and fails, and a number too large for 64
    // bits sets the error. `out` may already have been written when this returns false, so callers
    // must drop it then.
    return error == std::errc() && end == field.data() + field.size() && out <= limit;
}

// Splits at single blanks; fields never contain blanks.
std::vector<std::string_view> fieldsOf(std::string_view line)
{
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (;;) {
        const size_t blank = line.find(' ', start);
        // There is always at least one field, so fields[0] exists even for an empty line. Two
        // blanks in a row give an empty field between them, which raises the count and fails the
        // caller's checks.
        fields.push_back(line.substr(start, blank == std::string_view::npos ? std::string_view::npos : blank - start));
        if (blank == std::string_view::npos)
            return fields;
        start = blank + 1;
    }
}

// FNV-1a, 64 bits: each step is a bijection of the running value, so any one
// changed byte changes the result.
std::string checksumField(std::string_view text)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : text)
        hash = (hash ^ c) * 0x100000001b3ull;
    // Digits are filled from the right, four bits at a time, so the field is always 16 characters
    // with leading zeros: 0x1f gives "000000000000001f".
    std::string field(16, '0');
    for (int i = 15; i >= 0; --i, hash >>= 4)
        field[static_cast<size_t>(i)] = kHex[hash & 15];
    return field;
}

// Missing and unreadable are kept apart because a missing file may be created by a save, while an
// unreadable one must not be replaced.
enum class StoreFileRead { kRead, kMissing, kUnreadable };

StoreFileRead readStoreFile(const std::string& filePath, std::string& text)
{
    std::error_code error;
    // exists() also returns false when the check itself fails, for example on a folder without
    // search permission; `error` tells that from a file that is not there.
    if (!std::filesystem::exists(filePath, error))
        return error ? StoreFileRead::kUnreadable : StoreFileRead::kMissing;
    bool readable = false;
    const int descriptor = ::open(filePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor >= 0) {
        struct stat status {};
        // The size is taken from the open descriptor, so it belongs to the very file that is read
        // even if another save renames a new one into place meanwhile. Anything but a regular file
        // leaves `readable` false.
        if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
            static_cast<uint64_t>(status.st_size) <= kMaxFileBytes) {
            text.resize(static_cast<size_t>(status.st_size));
            size_t done = 0;
            readable = true;
            while (done < text.size()) {
                // read() may return fewer bytes than asked for, so the loop goes on until the size
                // from fstat is reached; an interrupted call is simply repeated.
                const ssize_t got = ::read(descriptor, text.data() + done, text.size() - done);
                if (got < 0 && errno == EINTR)
                    continue;
                if (got <= 0) {
                    readable = got == 0; // shrank while reading: parse what is there
                    text.resize(done);
                    break;
                }
                done += static_cast<size_t>(got);
            }
        } else if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
            readable = true;
            text = "oversized"; // fails to parse: set aside like any other damage
        }
        ::close(descriptor);
    }
    return readable ? StoreFileRead::kRead : StoreFileRead::kUnreadable;
}

// An exclusive lock on a folder, held while the object lives. flock locks belong
// to the open file description, so two stores of one process exclude each other
// as two programs do.
class SettingsFolderLock {
public:
    explicit SettingsFolderLock(const std::string& folder)
        : descriptor_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (descriptor_ < 0)
            return;
        // Waits until the other holder lets go. A signal can interrupt the wait, so EINTR tries
        // again; any other error closes the descriptor and leaves held() false, and save() then
        // gives up.
        while (::flock(descriptor_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(descriptor_);
                descriptor_ = -1;
                return;
            }
        }
    }
    ~SettingsFolderLock()
    {
        if (descriptor_ >= 0)
            ::close(descriptor_); // releases the lock
    }
    // A copy would close the same descriptor a second time and drop the lock early.
    SettingsFolderLock(const SettingsFolderLock&) = delete;
    SettingsFolderLock& operator=(const SettingsFolderLock&) = delete;
    bool held() const { return descriptor_ >= 0; }

private:
    int descriptor_;
};

// Nothing guards these two strings, so setFolderOverrides() must not run while another thread asks
// for a store path.
std::string g_userOverride;
std::string g_machineOverride;

// The variable's folder when set, else the fallback (empty when there is none).
std::string configFolder(const char* overrideVariable, const std::optional<std::string>& fallback)
{
    // A variable that is set but empty counts as unset; taken literally, it would yield an empty
    // folder and hence no store path.
    if (const char* value = std::getenv(overrideVariable); value != nullptr && value[0] != '\0')
        return value;
    return fallback.value_or(std::string());
}

std::string storePath(const std::string& folder, const char* fileName)
{
    // An empty folder gives an empty path rather than one starting at the root; save() refuses an
    // empty path.
    return folder.empty() ? std::string() : folder + "/Orvelle/registry/" + fileName;
}

bool writeAll(int descriptor, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        // write() may take only part of the text, so `done` moves on by what was accepted and the
        // rest is offered again.
        const ssize_t written = ::write(descriptor, text.data() + done, text.size() - done);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(written);
    }
    return true;
}

// A rename is a change to the folder, so the folder needs its own fsync for the new name to
// survive a power loss. Failure is not reported: the file has already been replaced by then.
void syncFolder(const std::string& folder)
{
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        ::fsync(descriptor);
        ::close(descriptor);
    }
}

} // namespace

// Each factory leaves the field its type does not use at the default. The defaulted operator==
// compares all three members, so a stray number in a text value would make equal settings look
// changed. The type counts as well: uint32(5) and uint64(5) differ.
SettingsValue SettingsValue::text(std::string_view value)
{
    SettingsValue result;
    result.type = SettingsValueType::kString;
    result.bytes = value;
    return result;
}

SettingsValue SettingsValue::uint32(uint32_t value)
{
    SettingsValue result;
    result.type = SettingsValueType::kUInt32;
    result.number = value;
    return result;
}

SettingsValue SettingsValue::uint64(uint64_t value)
{
    SettingsValue result;
    result.type = SettingsValueType::kUInt64;
    result.number = value;
    return result;
}

SettingsValue SettingsValue::binary(std::string_view value)
{
    SettingsValue result;
    result.type = SettingsValueType::kBinary;
    result.bytes = value;
    return result;
}

SettingsStore::SettingsStore(std::string filePath) : filePath_(std::move(filePath)) {}

void SettingsStore::setFolderOverrides(std::string userConfigHome, std::string machineConfig)
{
    g_userOverride = std::move(userConfigHome);
    g_machineOverride = std::move(machineConfig);
}

std::string SettingsStore::userStorePath()
{
    // An override wins over the environment variable, which wins over the known folder. The path
    // is worked out afresh on each call, so a store that already exists keeps the one it was
    // given.
    const std::string folder = !g_userOverride.empty()
                                   ? g_userOverride
                                   : configFolder("TESSARO_CONFIG_HOME", knownFolderPath(KnownFolder::kConfig));
    return storePath(folder, "user.settings");
}

std::string SettingsStore::machineStorePath()
{
    const std::string folder =
        !g_machineOverride.empty() ? g_machineOverride : configFolder("TESSARO_MACHINE_CONFIG", "/etc/xdg");
    return storePath(folder, "machine.settings");
}

SettingsStore::LoadState SettingsStore::load()
{
    // Everything is reset first, so unsaved changes are lost and each early return below leaves an
    // empty store. This is also the only place where saveRefused_ is cleared: after a refusal,
    // only another load() can allow saving again.
    keys_.clear();
    loaded_.clear();
    dirty_ = false;
    saveRefused_ = false;
    setAsidePath_.clear();

    std::string text;
    const StoreFileRead read = readStoreFile(filePath_, text);
    if (read != StoreFileRead::kRead) {
        loadState_ = read == StoreFileRead::kMissing ? LoadState::kMissing : LoadState::kUnreadable;
        // A missing file leaves saving allowed. With loaded_ empty, whatever is set afterwards
        // counts as added.
        saveRefused_ = loadState_ == LoadState::kUnreadable;
        return loadState_;
    }
    if (parseKeys(text, keys_)) {
        // The baseline must equal keys_ here, or the next save would take settings that merely
        // came from the file for changes of this store.
        loaded_ = keys_;
        loadState_ = LoadState::kLoaded;
        return loadState_;
    }
    // Keep the damaged file for the user; the next save starts a fresh one.
    loadState_ = LoadState::kCorrupt;
    // If the damaged file could not be moved, a save would overwrite the only copy, so saving is
    // refused.
    saveRefused_ = !setAside();
    return loadState_;
}

bool SettingsStore::setAside()
{
    std::error_code error;
    for (int n = 1; n < 1000; ++n) {
        std::string candidate = filePath_ + (n == 1 ? ".corrupt" : ".corrupt-" + std::to_string(n));
        // rename() replaces an existing target, so a name in use is passed over to keep earlier
        // damaged files. A name that cannot be checked is passed over too. The names tried run
        // from ".corrupt" and ".corrupt-2" to ".corrupt-999".
        if (std::filesystem::exists(candidate, error) || error)
            continue;
        if (::rename(filePath_.c_str(), candidate.c_str()) != 0)
            return false;
        setAsidePath_ = std::move(candidate);
        return true;
    }
    return false;
}

bool SettingsStore::save()
{
    // No home, no store: nothing is written into the working folder instead.
    if (saveRefused_ || filePath_.empty())
        return false;
    // Nothing to write counts as success, and the disk is not looked at: changes saved by others
    // are picked up only by a save that writes, or by load().
    if (!dirty_)
        return true;

    const std::filesystem::path path(filePath_);
    std::string folder = path.parent_path().string();
    std::error_code error;
    if (!folder.empty())
        std::filesystem::create_directories(folder, error);
    else
        folder = ".";

    // The file itself is replaced by each save, so the lock is on its folder.
    const SettingsFolderLock lock(folder);
    // The lock is held until this function returns. Reading, merging and renaming must all happen
    // under it, or a save by another store between the read and the rename would be lost.
    if (!lock.held())
        return false;

    // Another store may have saved since this one loaded: start from the disk.
    Keys merged;
    std::string text;
    const StoreFileRead read = readStoreFile(filePath_, text);
    if (read == StoreFileRead::kUnreadable)
        return false;
    // parseKeys() leaves `merged` empty when it fails, so once the damaged file is set aside the
    // merge starts from nothing. A missing file also starts from nothing.
    if (read == StoreFileRead::kRead && !parseKeys(text, merged) && !setAside())
        return false;
    applyChanges(loaded_, keys_, merged);

    // The temporary file lies in the same folder because rename() is atomic only within one file
    // system. The process id keeps programs apart, and the folder lock keeps stores of one process
    // apart.
    const std::string temporary = filePath_ + ".tmp-" + std::to_string(::getpid());
    const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return false;
    // The data must reach the disk before the rename; otherwise a crash could leave the new name
    // on an incomplete file. close() is a separate statement so that the descriptor is closed even
    // when writing failed.
    const bool written = writeAll(descriptor, serializeKeys(merged)) && ::fsync(descriptor) == 0;
    const bool closed = ::close(descriptor) == 0;
    if (!written || !closed || ::rename(temporary.c_str(), filePath_.c_str()) != 0) {
        ::unlink(temporary.c_str());
        // keys_, loaded_ and dirty_ are untouched on this path, so a later save() tries the same
        // changes again.
        return false;
    }
    syncFolder(folder);
    // The contents now include what other stores wrote. Pointers obtained from find() must not be
    // used after this.
    keys_ = merged;
    loaded_ = std::move(merged);
    dirty_ = false;
    return true;
}

// A three-way merge. If `before` has x=1 and y=2, `after` has x=1 and y=3, and `target` has
// meanwhile become x=7 and y=2, only y counts as changed: the result is x=7 and y=3. When both
// sides changed the same value, the one from `after` wins.
void SettingsStore::applyChanges(const Keys& before, const Keys& after, Keys& target)
{
    // Keys this store removed go with everything below them.
    for (const auto& [lower, key] : before) {
        if (after.count(lower) != 0)
            continue;
        const std::string below = lower + "\\";
        auto it = target.lower_bound(lower);
        while (it != target.end() && (it->first == lower || it->first.compare(0, below.size(), below) == 0))
            it = target.erase(it);
    }
    for (const auto& [lower, key] : after) {
        const auto old = before.find(lower);
        const bool added = old == before.end();
        std::vector<const NamedValue*> changed;
        for (const auto& [name, value] : key.values) {
            const NamedValue* was = nullptr;
            if (!added)
                if (const auto it = old->second.values.find(name); it != old->second.values.end())
                    was = &it->second;
            // The spelling of the name counts too: a value erased and set again as "Size" instead
            // of "size" is written even if its content is the same.
            if (was == nullptr || !(was->value == value.value) || was->name != value.name)
                changed.push_back(&value);
        }
        std::vector<std::string> removed;
        if (!added)
            for (const auto& [name, value] : old->second.values)
                if (key.values.count(name) == 0)
                    removed.push_back(name);
        // A key this store left alone is skipped, so it does not come back if another program has
        // deleted it. A newly added key goes on even without values, since an empty key is also a
        // setting.
        if (!added && changed.empty() && removed.empty())
            continue;
        // A key written here exists afterwards, with its ancestors.
        for (size_t end = 0;; ++end) {
            // For "a\b\c" the prefixes are "a", "a\b" and "a\b\c"; at the last one find() returns
            // npos and substr() takes the whole path.
            end = lower.find('\\', end);
            const std::string prefix = lower.substr(0, end);
            auto [slot, created] = target.try_emplace(prefix);
            // The lowered path gives the length at which the original spelling is cut, so lowering
            // must never change the number of bytes.
            if (created)
                slot->second.name = key.name.substr(0, prefix.size());
            if (end == std::string::npos)
                break;
        }
        // The loop above has just made sure that this key exists, so no nameless entry is created
        // here.
        Key& slot = target[lower];
        for (const NamedValue* value : changed)
            slot.values[lowered(value->name)] = *value;
        for (const std::string& name : removed)
            slot.values.erase(name);
    }
}

bool SettingsStore::canWrite() const
{
    if (saveRefused_)
        return false;
    std::error_code error;
    // The rename in save() needs only a writable folder, so a file marked read-only is honoured by
    // this test alone.
    if (std::filesystem::exists(filePath_, error) && ::access(filePath_.c_str(), W_OK) != 0)
        return false;
    std::filesystem::path folder = std::filesystem::path(filePath_).parent_path();
    // save() creates missing folders, so what matters is the nearest one that exists. The root is
    // its own parent; without the check for that, the climb could go on forever.
    while (!folder.empty() && !std::filesystem::exists(folder, error)) {
        if (folder == folder.parent_path())
            return false;
        folder = folder.parent_path();
    }
    // Creating or renaming an entry in a folder takes both write and search permission.
    return !folder.empty() && std::filesystem::is_directory(folder, error) &&
           ::access(folder.c_str(), W_OK | X_OK) == 0;
}

bool SettingsStore::hasKey(std::string_view key) const
{
    return keys_.count(lowered(trimmedKey(key))) != 0;
}

void SettingsStore::createKey(std::string_view key)
{
    key = trimmedKey(key);
    size_t end = 0;
    for (;;) {
        // For "A\B" this adds "A", then "A\B". try_emplace leaves existing keys alone, so the
        // first spelling stays, and dirty_ is set only if a key was really added. An empty path
        // makes one key with an empty name, which can hold values like any other.
        end = key.find('\\', end);
        const std::string_view prefix = key.substr(0, end);
        auto [slot, added] = keys_.try_emplace(lowered(prefix));
        if (added) {
            slot->second.name = prefix;
            dirty_ = true;
        }
        if (end == std::string_view::npos)
            return;
        ++end;
    }
}

bool SettingsStore::deleteKeyTree(std::string_view key)
{
    const std::string lower = lowered(trimmedKey(key));
    auto it = keys_.find(lower);
    if (it == keys_.end())
        return false;
    const std::string below = lower + "\\";
    it = keys_.erase(it);
    while (it != keys_.end() && it->first.compare(0, below.size(), below) == 0)
        it = keys_.erase(it);
    dirty_ = true;
    return true;
}

std::vector<std::string> SettingsStore::subKeys(std::string_view key) const
{
    const std::string lower = lowered(trimmedKey(key));
    // With "a" the search starts at "a\", past the key itself and past neighbours such as "a b".
    // Keys sharing a prefix are adjacent in the map, so the first mismatch ends the walk. An empty
    // key gives an empty prefix, which matches everything and lists the top level.
    const std::string below = lower.empty() ? std::string() : lower + "\\";
    std::vector<std::string> names;
    for (auto it = keys_.lower_bound(below); it != keys_.end(); ++it) {
        if (it->first.compare(0, below.size(), below) != 0)
            break;
        // The first test drops the key with the empty path when the top level is listed; the
        // second drops deeper keys: below "a", "a\b" is kept and "a\b\c" is not.
        if (it->first.size() == below.size() || it->first.find('\\', below.size()) != std::string::npos)
            continue;
        names.push_back(it->second.name.substr(below.size()));
    }
    return names;
}

const SettingsValue* SettingsStore::find(std::string_view key, std::string_view name) const
{
    const auto keyIt = keys_.find(lowered(trimmedKey(key)));
    if (keyIt == keys_.end())
        return nullptr;
    const auto valueIt = keyIt->second.values.find(lowered(name));
    // The pointer leads into keys_ itself. Setting other values does not move it, but erasing this
    // value or its key, load(), save() and parse() end its use.
    return valueIt == keyIt->second.values.end() ? nullptr : &valueIt->second.value;
}

void SettingsStore::set(std::string_view key, std::string_view name, const SettingsValue& value)
{
    createKey(key);
    Key& slot = keys_[lowered(trimmedKey(key))];
    auto [it, added] = slot.values.try_emplace(lowered(name));
    // Only a new value takes the caller's spelling; setting "SIZE" over an existing "Size" keeps
    // "Size".
    if (added)
        it->second.name = name;
    // `added` has to be tested by itself: a fresh slot already equals text(""), so comparing alone
    // would miss a new empty text and never save it. Setting an equal value again leaves dirty_ as
    // it was.
    if (added || !(it->second.value == value)) {
        it->second.value = value;
        dirty_ = true;
    }
}

bool SettingsStore::erase(std::string_view key, std::string_view name)
{
    const auto keyIt = keys_.find(lowered(trimmedKey(key)));
    // The order matters: the iterator may be used only after the test against end(). The key stays
    // when its last value goes.
    if (keyIt == keys_.end() || keyIt->second.values.erase(lowered(name)) == 0)
        return false;
    dirty_ = true;
    return true;
}

// Returns copies, so the caller may change the store while going through them.
std::vector<SettingsStore::NamedValue> SettingsStore::values(std::string_view key) const
{
    std::vector<NamedValue> result;
    const auto keyIt = keys_.find(lowered(trimmedKey(key)));
    if (keyIt != keys_.end())
        for (const auto& [lower, value] : keyIt->second.values)
            result.push_back(value);
    return result;
}

std::string SettingsStore::serialize() const
{
    return serializeKeys(keys_);
}

bool SettingsStore::parse(std::string_view text)
{
    return parseKeys(text, keys_);
}

std::string SettingsStore::serializeKeys(const Keys& keys)
{
    std::string out(kHeader);
    out += '\n';
    size_t entries = 0;
    // Maps are walked in lowered order, so equal contents always give the same text. A key "a"
    // holding a 32-bit "N" of 5 gives the lines "key :a" and "u32 :N 5", which count as two
    // entries.
    for (const auto& [lower, key] : keys) {
        out += "key ";
        appendEscaped(out, key.name);
        out += '\n';
        ++entries;
        for (const auto& [lowerName, named] : key.values) {
            const SettingsValue& value = named.value;
            switch (value.type) {
            case SettingsValueType::kString:
                out += "sz ";
                break;
            case SettingsValueType::kUInt32:
                out += "u32 ";
                break;
            case SettingsValueType::kUInt64:
                out += "u64 ";
                break;
            case SettingsValueType::kBinary:
                out += "bin ";
                break;
            }
            appendEscaped(out, named.name);
            out += ' ';
            if (value.type == SettingsValueType::kString) {
                appendEscaped(out, value.bytes);
            } else if (value.type == SettingsValueType::kBinary) {
                out += ':';
                for (unsigned char c : value.bytes) {
                    out += kHex[c >> 4];
                    out += kHex[c & 15];
                }
            } else {
                out += std::to_string(value.number);
            }
            out += '\n';
            ++entries;
        }
    }
    // The entry count lets a reader tell a complete file from a cut one, the
    // checksum over everything before it a damaged byte from a setting.
    const std::string sum = checksumField(out);
    // The sum is taken before this line is added, so it covers the header and all entries but not
    // the end line itself.
    out += "end " + std::to_string(entries) + ' ' + sum + '\n';
    return out;
}

bool SettingsStore::parseKeys(std::string_view text, Keys& out)
{
    // Entries gather here and reach `out` only after the last check, so a failure leaves the
    // caller's keys as they were.
    Keys keys;
    Key* current = nullptr;
    size_t entries = 0;
    bool ended = false;
    bool first = true;
    size_t start = 0;
    while (start < text.size()) {
        const size_t newline = text.find('\n', start);
        if (newline == std::string_view::npos)
            return false; // every line of a complete file ends with a line feed
        const std::string_view line = text.substr(start, newline - start);
        start = newline + 1;
        // The end line must be the last one; anything after it makes the file invalid.
        if (ended)
            return false;
        if (first) {
            if (line != kHeader)
                return false;
            first = false;
            continue;
        }
        const std::vector<std::string_view> fields = fieldsOf(line);
        std::string name;
        if (fields[0] == "key" && fields.size() == 2) {
            if (!unescape(fields[1], name))
                return false;
            const std::string_view trimmed = trimmedKey(name);
            auto [slot, added] = keys.try_emplace(lowered(trimmed));
            // A key that appears twice is continued, not refused, and keeps its first spelling.
            // Both lines still count as entries, as they do in the writer's total.
            if (added)
                slot->second.name = trimmed;
            // Map elements do not move when others are inserted, so this pointer stays good until
            // the next key line.
            current = &slot->second;
            ++entries;
        } else if (fields[0] == "end" && (fields.size() == 2 || fields.size() == 3)) {
            uint64_t count = 0;
            if (!parseNumber(fields[1], UINT64_MAX, count) || count != entries)
                return false;
            // Files written before the checksum have none; they still load.
            if (fields.size() == 3 && fields[2] != checksumField(text.substr(0, start - line.size() - 1)))
                return false;
            ended = true;
        } else if (fields.size() == 3 && current != nullptr) {
            // A value belongs to the key line above it; one that comes before any key is refused
            // by the test on `current`.
            SettingsValue value;
            if (!unescape(fields[1], name))
                return false;
            if (fields[0] == "sz") {
                value.type = SettingsValueType::kString;
                if (!unescape(fields[2], value.bytes))
                    return false;
            } else if (fields[0] == "bin") {
                value.type = SettingsValueType::kBinary;
                if (!unhex(fields[2], value.bytes))
                    return false;
            } else if (fields[0] == "u32") {
                value.type = SettingsValueType::kUInt32;
                // The limit refuses 4294967296 here, though it would fit the 64-bit member.
                if (!parseNumber(fields[2], UINT32_MAX, value.number))
                    return false;
            } else if (fields[0] == "u64") {
                value.type = SettingsValueType::kUInt64;
                if (!parseNumber(fields[2], UINT64_MAX, value.number))
                    return false;
            } else {
                return false;
            }
            // If a name occurs twice under one key, the later line wins.
            NamedValue& slot = current->values[lowered(name)];
            slot.name = name;
            slot.value = std::move(value);
            ++entries;
        } else {
            return false;
        }
    }
    // This catches a file cut exactly between two lines, and an empty file too: it counts as
    // damaged, not as an empty store.
    if (!ended)
        return false;
    out = std::move(keys);
    return true;
}

} // namespace platform
