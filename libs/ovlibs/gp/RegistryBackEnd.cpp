#include "gp/RegistryBackEnd.h"

#include "gp/Registry.h"
#include "platform/MachineFacts.h"
#include "platform/SettingsStore.h"

#include <atomic>
#include <cstring>

namespace OV::GP {

namespace {

std::unique_ptr<DETAIL::ATLRegistryImpl> g_backEnd;

constexpr std::string_view kUserKeyPrefix = "Software\\Orvelle\\";
constexpr std::string_view kMachineKeyPrefix = "SOFTWARE\\Orvelle\\";

} // namespace

namespace DETAIL {

ATLRegistryImpl::~ATLRegistryImpl()
{
    std::lock_guard lock(registryMutex());
    if (opened_)
        flushStores();
    closeKeys();
}

void ATLRegistryImpl::open(std::string_view localMachineName, std::string_view currentUserName)
{
    std::lock_guard lock(registryMutex());
    closeKeys();
    productKeyName_ = localMachineName;

    platform::SettingsStore& user = registryStore(0);
    currentUser_.root = 0;
    currentUser_.path = std::string(kUserKeyPrefix) + std::string(currentUserName);
    if (user.canWrite()) {
        user.createKey(currentUser_.path);
        currentUser_.valid = true;
        currentUser_.writable = true;
    } else {
        // Reads still work from a store we may not change.
        currentUser_.valid = user.hasKey(currentUser_.path);
    }

    platform::SettingsStore& machine = registryStore(1);
    localMachine_.root = 1;
    localMachine_.path = std::string(kMachineKeyPrefix) + std::string(localMachineName);
    if (!localMachineWritesForbidden_ && machine.canWrite()) {
        machine.createKey(localMachine_.path);
        localMachine_.valid = true;
        localMachine_.writable = true;
        needsElevation_ = false;
    } else {
        needsElevation_ = true;
        localMachine_.valid = machine.hasKey(localMachine_.path);
    }

    localMachine32_.root = 1;
    localMachine32_.path = Registry::view32Path(localMachine_.path);
    localMachine32_.valid = machine.hasKey(localMachine32_.path);
    opened_ = true;
}

void ATLRegistryImpl::closeKeys()
{
    currentUser_ = Key{};
    localMachine_ = Key{};
    localMachine32_ = Key{};
    opened_ = false;
}

int32_t ATLRegistryImpl::readKeys(int32_t root, const Key* keys[3]) const
{
    int32_t count = 0;
    const auto add = [&](const Key& key) {
        if (key.valid)
            keys[count++] = &key;
    };
    switch (root) {
    case 0:
        add(currentUser_);
        break;
    case 1:
        add(localMachine_);
        add(localMachine32_);
        break;
    case 2:
        add(currentUser_);
        add(localMachine_);
        add(localMachine32_);
        break;
    default:
        break;
    }
    return count;
}

const ATLRegistryImpl::Key* ATLRegistryImpl::writeKey(int32_t root) const
{
    const Key* key = nullptr;
    switch (root) {
    case 0:
        key = &currentUser_;
        break;
    case 1:
        key = localMachineWritesForbidden_ ? nullptr : &localMachine_;
        break;
    case 2:
        // Where another platform would ask the elevated agent there is none here.
        key = needsElevation_ ? nullptr : &localMachine_;
        break;
    default:
        key = &localMachine_;
        break;
    }
    return key != nullptr && key->valid && key->writable ? key : nullptr;
}

bool ATLRegistryImpl::readNumber(std::string_view name, uint32_t& out, int32_t root) const
{
    const Key* keys[3] = {};
    const int32_t count = readKeys(root, keys);
    for (int32_t i = 0; i < count; ++i) {
        const platform::SettingsValue* value = registryStore(keys[i]->root).find(keys[i]->path, name);
        if (value == nullptr)
            continue;
        // The bytes are taken as they are; nothing wider than 4 bytes answers.
        if (value->type == platform::SettingsValueType::kUInt32) {
            out = static_cast<uint32_t>(value->number);
            return true;
        }
        if (value->type == platform::SettingsValueType::kBinary && value->bytes.size() <= 4) {
            uint8_t bytes[4] = {};
            std::memcpy(bytes, value->bytes.data(), value->bytes.size());
            out = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
            return true;
        }
    }
    return false;
}

bool ATLRegistryImpl::readFloat(std::string_view name, float defaultValue, float& out, int32_t root)
{
    std::lock_guard lock(registryMutex());
    uint32_t bits = 0;
    if (!readNumber(name, bits, root)) {
        out = defaultValue;
        return false;
    }
    std::memcpy(&out, &bits, sizeof out);
    return true;
}

bool ATLRegistryImpl::readInt(std::string_view name, int32_t defaultValue, int32_t& out, int32_t root)
{
    std::lock_guard lock(registryMutex());
    uint32_t bits = 0;
    if (!readNumber(name, bits, root)) {
        out = defaultValue;
        return false;
    }
    out = static_cast<int32_t>(bits);
    return true;
}

bool ATLRegistryImpl::readUInt(std::string_view name, uint32_t defaultValue, uint32_t& out, int32_t root)
{
    std::lock_guard lock(registryMutex());
    if (!readNumber(name, out, root)) {
        out = defaultValue;
        return false;
    }
    return true;
}

bool ATLRegistryImpl::readString(std::string_view name, std::string& out, int32_t root)
{
    std::lock_guard lock(registryMutex());
    const Key* keys[3] = {};
    const int32_t count = readKeys(root, keys);
    for (int32_t i = 0; i < count; ++i) {
        const platform::SettingsValue* value = registryStore(keys[i]->root).find(keys[i]->path, name);
        // A value of another type counts as missing: the next key is tried.
        if (value != nullptr && value->type == platform::SettingsValueType::kString) {
            out = value->bytes.substr(0, value->bytes.find('\0'));
            return true;
        }
    }
    return false;
}

bool ATLRegistryImpl::writeFloat(std::string_view name, float value, int32_t root)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return writeUInt(name, bits, root);
}

bool ATLRegistryImpl::writeInt(std::string_view name, int32_t value, int32_t root)
{
    return writeUInt(name, static_cast<uint32_t>(value), root);
}

bool ATLRegistryImpl::writeUInt(std::string_view name, uint32_t value, int32_t root)
{
    std::lock_guard lock(registryMutex());
    const Key* key = writeKey(root);
    if (key == nullptr)
        return false;
    registryStore(key->root).set(key->path, name, platform::SettingsValue::uint32(value));
    return true;
}

bool ATLRegistryImpl::writeString(std::string_view name, std::string_view text, int32_t root)
{
    std::lock_guard lock(registryMutex());
    const Key* key = writeKey(root);
    if (key == nullptr)
        return false;
    registryStore(key->root).set(key->path, name, platform::SettingsValue::text(text.substr(0, text.find('\0'))));
    return true;
}

bool ATLRegistryImpl::setElevatedBase(bool)
{
    return false;
}

bool ATLRegistryImpl::deleteValue(std::string_view name, bool localMachine)
{
    std::lock_guard lock(registryMutex());
    const Key& key = localMachine ? localMachine_ : currentUser_;
    if (!key.valid || !key.writable)
        return false;
    return registryStore(key.root).erase(key.path, name);
}

bool ATLRegistryImpl::deleteKeyTree(std::string_view subKey, bool localMachine)
{
    std::lock_guard lock(registryMutex());
    const Key& key = localMachine ? localMachine_ : currentUser_;
    if (!key.valid || !key.writable || subKey.empty())
        return false;
    return registryStore(key.root).deleteKeyTree(key.path + "\\" + std::string(subKey));
}

void ATLRegistryImpl::flush()
{
    flushStores();
}

bool ATLRegistryImpl::flushStores()
{
    std::lock_guard lock(registryMutex());
    // A user's store that cannot be written has dropped every write: nothing
    // of the user's reaches the disk. The machine's needs rights the user may
    // not have, and is saved when it can be.
    bool ok = currentUser_.writable && registryStore(0).save();
    if (localMachine_.writable)
        ok = registryStore(1).save() && ok;
    return ok;
}

void ATLRegistryImpl::forbidLocalMachineWrites()
{
    std::lock_guard lock(registryMutex());
    localMachineWritesForbidden_ = true;
}

} // namespace DETAIL

bool initRegistry(std::string_view name)
{
    std::lock_guard lock(registryMutex());
    if (!g_backEnd)
        g_backEnd = std::make_unique<DETAIL::ATLRegistryImpl>();
    g_backEnd->open(name, name);
    return true;
}

void reopenRegistry(std::string_view name)
{
    if (g_backEnd)
        g_backEnd->open(name, name);
}

bool flushRegistry()
{
    std::lock_guard lock(registryMutex());
    return g_backEnd ? g_backEnd->flushStores() : true;
}

bool shutdownRegistry()
{
    std::lock_guard lock(registryMutex());
    if (g_backEnd) {
        g_backEnd->flushStores();
        g_backEnd.reset();
    }
    return true;
}

DETAIL::ATLRegistryImpl* registryBackEnd()
{
    return g_backEnd.get();
}

bool readRegistryString(std::string_view name, std::string_view defaultText, std::string& out, int32_t root)
{
    std::lock_guard lock(registryMutex());
    if (g_backEnd && g_backEnd->readString(name, out, root))
        return true;
    out = defaultText;
    return false;
}

bool readRegistryUInt(std::string_view name, uint32_t defaultValue, uint32_t& out, int32_t root)
{
    std::lock_guard lock(registryMutex());
    if (g_backEnd)
        return g_backEnd->readUInt(name, defaultValue, out, root);
    out = defaultValue;
    return false;
}

bool readRegistryInt(std::string_view name, int32_t defaultValue, int32_t& out, int32_t root)
{
    std::lock_guard lock(registryMutex());
    if (g_backEnd)
        return g_backEnd->readInt(name, defaultValue, out, root);
    out = defaultValue;
    return false;
}

bool writeRegistryString(std::string_view name, std::string_view text, int32_t root)
{
    std::lock_guard lock(registryMutex());
    if (!g_backEnd)
        return false;
    if (root == 2 && g_backEnd->needsElevation()) {
        std::string stored;
        if (g_backEnd->readString(name, stored, 1) && stored == text)
            return true;
    }
    return g_backEnd->writeString(name, text, root);
}

bool writeRegistryUInt(std::string_view name, uint32_t value, int32_t root)
{
    std::lock_guard lock(registryMutex());
    if (!g_backEnd)
        return false;
    if (root == 2 && g_backEnd->needsElevation()) {
        uint32_t stored = 0;
        if (g_backEnd->readUInt(name, 0, stored, 1) && stored == value)
            return true;
    }
    return g_backEnd->writeUInt(name, value, root);
}

bool writeRegistryInt(std::string_view name, int32_t value, int32_t root)
{
    std::lock_guard lock(registryMutex());
    if (!g_backEnd)
        return false;
    if (root == 2 && g_backEnd->needsElevation()) {
        int32_t stored = 0;
        if (g_backEnd->readInt(name, 0, stored, 1) && stored == value)
            return true;
    }
    return g_backEnd->writeInt(name, value, root);
}

bool deleteRegistryValue(std::string_view name, bool localMachine)
{
    std::lock_guard lock(registryMutex());
    return g_backEnd && g_backEnd->deleteValue(name, localMachine);
}

namespace {

class MachineStoreAgent final : public IElevatedRegistry {
public:
    bool createKey(std::string_view parentPath, std::string_view name) override
    {
        std::lock_guard lock(registryMutex());
        platform::SettingsStore& machine = DETAIL::registryStore(1);
        machine.createKey(parentPath.empty() ? std::string(name) : std::string(parentPath) + "\\" + std::string(name));
        return machine.save();
    }
    uint32_t useCount() const override { return uses_.load(); }
    void handedOut() { uses_.fetch_add(1); }

private:
    std::atomic<uint32_t> uses_{0};
};

} // namespace

IElevatedRegistry* getElevatedRegistryAgent()
{
    static MachineStoreAgent agent;
    std::lock_guard lock(registryMutex());
    if (!platform::runsElevated() || !DETAIL::registryStore(1).canWrite())
        return nullptr;
    agent.handedOut();
    return &agent;
}

} // namespace OV::GP
