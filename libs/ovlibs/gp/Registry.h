#pragma once
// Access to the settings registry: keys below the current user's or the machine's
// root, each a store file (platform::SettingsStore). The machine's 32-bit view is
// the "Software\\Wow6432Node\\" branch of the machine store. There is no elevated
// agent on this platform: machine-wide keys are written directly when the machine
// store is writable, and writes fail otherwise.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class SettingsStore;
struct SettingsValue;
}

namespace OV::GP {

// The one process-wide registry lock; recursive, as writes read back under it.
std::recursive_mutex& registryMutex();

// The elevated registry agent of other platforms; never available here.
struct IElevatedRegistry;

class Registry {
public:
    enum OpenFlags : uint32_t {
        KeyRead = 0x1,
        KeyWrite = 0x2,
        KeyCreate = 0x4,
        KeyCurrentUser = 0x8,
        KeyLocalMachine = 0x10,
        KeyElevate = 0x20,
        KeyView32 = 0x40,
        KeyAllRoots = 0x80,
        KeySkipCurrentUser = 0x100,
    };

    struct ValueInfo {
        std::string name;
        int32_t kind = 0;      // 1 number, 2 text
        int32_t rootIndex = 3; // 0 current user, 1 machine, 2 machine 32-bit view
    };

    Registry() = default;
    ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    bool open(std::string_view keyPath, uint32_t flags);
    void close();
    bool isOpen() const { return key_.store != nullptr; }

    bool hasValue(std::string_view name);
    // Outputs stay untouched on failure.
    bool readString(std::string_view name, std::string& out);
    bool readDWord(std::string_view name, uint32_t& out);
    bool readBool(std::string_view name, bool& out);
    bool readQWord(std::string_view name, uint64_t& out);
    bool readBinary(std::string_view name, std::string& out);

    bool writeString(std::string_view name, std::string_view text);
    bool writeDWord(std::string_view name, uint32_t value);
    bool writeBool(std::string_view name, bool value) { return writeDWord(name, value ? 1u : 0u); }
    bool writeQWord(std::string_view name, uint64_t value);
    bool writeBinary(std::string_view name, std::string_view bytes);
    bool deleteValue(std::string_view name);
    // Appends the values of the key (all merged roots: duplicates listed); true
    // when the list is not empty afterwards. Binary values are left out.
    bool listValues(std::vector<ValueInfo>& list);

    const std::string& keyPath() const { return keyPath_; }
    int32_t rootIndex() const { return rootIndex_; }
    uint32_t flags() const { return flags_; }

    // The path of a key in the machine's 32-bit view: "Software\\" (any letter
    // case) at the front becomes "Software\\Wow6432Node\\".
    static std::string view32Path(std::string_view keyPath);

private:
    struct KeyRef {
        platform::SettingsStore* store = nullptr;
        std::string path;
        bool writable = false;
        int32_t rootIndex = 3;
    };

    // The value of that type in the first key (in merged mode: root) that has one.
    const platform::SettingsValue* findTyped(std::string_view name, uint8_t type) const;
    bool write(std::string_view name, const platform::SettingsValue& value);

    std::string keyPath_;
    std::string parentPath_;
    std::string leafName_;
    KeyRef key_;
    KeyRef merged_[3];
    uint32_t flags_ = 0;
    int32_t rootIndex_ = 3;
    bool mergedMode_ = false;
    bool wrote_ = false;
};

namespace DETAIL {

// The process-wide store of a root (0 current user, 1 machine), loaded on first
// use. Callers hold registryMutex().
platform::SettingsStore& registryStore(int32_t root);
// Forgets both stores without saving, so that the next use loads them from the
// files again (tests switch the store folders through the environment).
void resetRegistryStores();

} // namespace DETAIL

} // namespace OV::GP
