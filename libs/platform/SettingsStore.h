#pragma once
// A small hierarchical key-value store in one file: keys (paths with "\\" between
// their names, compared ignoring ASCII letter case), and under each key named
// values of four types. It stands in for the system registry: one store for the
// user and one for the whole machine. Saving is atomic (temporary file, fsync,
// rename), so a crash leaves either the old or the new file, never a mix. Saves
// of several stores (or programs) on one file take turns under a lock on the
// folder, and each writes back only what it changed over what is on disk. The
// file ends with a checksum, so that a damaged byte is not read as a setting.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class SettingsValueType : uint8_t {
    kString = 1, // UTF-8 text
    kUInt32 = 2,
    kUInt64 = 3,
    kBinary = 4,
};

struct SettingsValue {
    SettingsValueType type = SettingsValueType::kString;
    uint64_t number = 0; // kUInt32 and kUInt64
    std::string bytes;   // kString and kBinary

    static SettingsValue text(std::string_view value);
    static SettingsValue uint32(uint32_t value);
    static SettingsValue uint64(uint64_t value);
    static SettingsValue binary(std::string_view value);
    bool operator==(const SettingsValue& other) const = default;
};

class SettingsStore {
public:
    enum class LoadState {
        kNotLoaded,
        kLoaded,
        kMissing,    // no file yet: the store starts empty
        kCorrupt,    // the file did not parse; it was moved aside (setAsidePath)
        kUnreadable, // the file exists but cannot be read; never overwritten
    };

    struct NamedValue {
        std::string name; // as first written
        SettingsValue value;
    };

    explicit SettingsStore(std::string filePath);

    // The user's store: $TESSARO_CONFIG_HOME, else the known config folder
    // ($XDG_CONFIG_HOME, else ~/.config), followed by
    // "/Orvelle/registry/user.settings"; empty when no home is known.
    static std::string userStorePath();
    // The machine's store: $TESSARO_MACHINE_CONFIG, else "/etc/xdg", followed by
    // "/Orvelle/registry/machine.settings".
    static std::string machineStorePath();
    // Process-wide folders in place of the environment's (empty: use the
    // environment again), for tests.
    static void setFolderOverrides(std::string userConfigHome, std::string machineConfig);

    // Replaces the contents with the file's. A file that does not parse is renamed
    // to "<file>.corrupt" (".corrupt-2" and up when taken) and the store starts
    // empty; the same happens when it cannot be moved, but then saving is refused.
    LoadState load();
    LoadState loadState() const { return loadState_; }
    const std::string& setAsidePath() const { return setAsidePath_; }
    const std::string& filePath() const { return filePath_; }

    // Writes the file when something changed since the last load or save: the
    // file as it is now on disk with this store's changes on top, which then
    // become the store's contents. False when writing failed or is refused (an
    // unreadable file is never replaced).
    bool save();
    bool isDirty() const { return dirty_; }
    // Whether a save could replace the file: its folder (or the nearest existing
    // ancestor) and the file itself are writable.
    bool canWrite() const;

    bool hasKey(std::string_view key) const;
    // Creates the key and its ancestors.
    void createKey(std::string_view key);
    // Removes the key with its values and every key below it; false when absent.
    bool deleteKeyTree(std::string_view key);
    // Names of the keys directly below `key`, in order of their lowered names.
    std::vector<std::string> subKeys(std::string_view key) const;

    // Null when the key or value is missing.
    const SettingsValue* find(std::string_view key, std::string_view name) const;
    // Creates the key when needed.
    void set(std::string_view key, std::string_view name, const SettingsValue& value);
    bool erase(std::string_view key, std::string_view name);
    // The key's values in order of their lowered names; empty for a missing key.
    std::vector<NamedValue> values(std::string_view key) const;

    // The file's text for the current contents (what save writes).
    std::string serialize() const;
    // Parses a file's text; false (contents untouched) when it is not a valid store.
    bool parse(std::string_view text);

private:
    struct Key {
        std::string name;
        std::map<std::string, NamedValue> values; // by lowered name
    };
    using Keys = std::map<std::string, Key>; // by lowered key path

    static std::string serializeKeys(const Keys& keys);
    static bool parseKeys(std::string_view text, Keys& out);
    // Applies the difference between `before` and `after` to `target`.
    static void applyChanges(const Keys& before, const Keys& after, Keys& target);
    // Renames the damaged file to the first free "<file>.corrupt" name; false
    // when it could not be moved.
    bool setAside();

    std::string filePath_;
    Keys keys_;
    Keys loaded_; // the contents as last loaded or saved: what this store changed is the difference
    LoadState loadState_ = LoadState::kNotLoaded;
    std::string setAsidePath_;
    bool dirty_ = false;
    bool saveRefused_ = false;
};

} // namespace platform
