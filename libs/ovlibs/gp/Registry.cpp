#include "gp/Registry.h"

#include "platform/SettingsStore.h"

#include <memory>

namespace OV::GP {

namespace {

std::unique_ptr<platform::SettingsStore> g_stores[2];

bool startsWithSoftware(std::string_view path)
{
    constexpr std::string_view prefix = "software\\";
    if (path.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = path[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

} // namespace

std::recursive_mutex& registryMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

namespace DETAIL {

platform::SettingsStore& registryStore(int32_t root)
{
    const int32_t index = root == 0 ? 0 : 1;
    std::unique_ptr<platform::SettingsStore>& store = g_stores[index];
    if (!store) {
        store = std::make_unique<platform::SettingsStore>(index == 0 ? platform::SettingsStore::userStorePath()
                                                                     : platform::SettingsStore::machineStorePath());
        store->load();
    }
    return *store;
}

void resetRegistryStores()
{
    std::lock_guard lock(registryMutex());
    g_stores[0].reset();
    g_stores[1].reset();
}

} // namespace DETAIL

std::string Registry::view32Path(std::string_view keyPath)
{
    if (!startsWithSoftware(keyPath))
        return std::string(keyPath);
    return "Software\\Wow6432Node\\" + std::string(keyPath.substr(9));
}

Registry::~Registry()
{
    close();
}

bool Registry::open(std::string_view keyPath, uint32_t flags)
{
    std::lock_guard lock(registryMutex());
    close();
    // Without an elevated agent every key is reached directly; whether a machine
    // key can be written depends on the machine store alone.
    flags &= ~static_cast<uint32_t>(KeyElevate);
    flags_ = flags;
    keyPath_ = keyPath;
    const size_t separator = keyPath.rfind('\\');
    parentPath_ = separator == std::string_view::npos ? std::string() : std::string(keyPath.substr(0, separator));
    leafName_ = separator == std::string_view::npos ? std::string(keyPath) : std::string(keyPath.substr(separator + 1));

    if ((flags & KeyRead) != 0 && (flags & KeyAllRoots) != 0) {
        mergedMode_ = true;
        platform::SettingsStore& user = DETAIL::registryStore(0);
        platform::SettingsStore& machine = DETAIL::registryStore(1);
        if ((flags & KeySkipCurrentUser) == 0 && user.hasKey(keyPath))
            merged_[0] = KeyRef{&user, std::string(keyPath), false, 0};
        if (machine.hasKey(keyPath))
            merged_[1] = KeyRef{&machine, std::string(keyPath), false, 1};
        if (const std::string path32 = view32Path(keyPath); machine.hasKey(path32))
            merged_[2] = KeyRef{&machine, path32, false, 2};
        for (const KeyRef& ref : merged_)
            if (ref.store != nullptr) {
                key_ = ref;
                return true;
            }
        close();
        return false;
    }

    const bool wantsWrite = (flags & (KeyWrite | KeyCreate)) != 0;
    int32_t root = -1;
    std::string path(keyPath);
    int32_t index = 3;
    if ((flags & KeyCurrentUser) != 0) {
        root = 0;
        index = 0;
    } else if ((flags & KeyLocalMachine) != 0) {
        root = 1;
        index = 1;
        if ((flags & KeyView32) != 0) {
            path = view32Path(keyPath);
            index = 2;
        }
    }
    if (root < 0) {
        close();
        return false;
    }
    platform::SettingsStore& store = DETAIL::registryStore(root);
    const bool writable = wantsWrite && store.canWrite();
    if (wantsWrite && !writable) {
        close(); // access denied, as for a key that cannot be opened for writing
        return false;
    }
    if (!store.hasKey(path)) {
        if ((flags & KeyCreate) == 0) {
            close();
            return false;
        }
        store.createKey(path);
        wrote_ = true;
    }
    key_ = KeyRef{&store, path, writable, index};
    rootIndex_ = index;
    return true;
}

void Registry::close()
{
    if (key_.store != nullptr && wrote_ && !mergedMode_) {
        std::lock_guard lock(registryMutex());
        key_.store->save();
    }
    keyPath_.clear();
    parentPath_.clear();
    leafName_.clear();
    key_ = KeyRef{};
    for (KeyRef& ref : merged_)
        ref = KeyRef{};
    flags_ = 0;
    rootIndex_ = 3;
    mergedMode_ = false;
    wrote_ = false;
}

bool Registry::hasValue(std::string_view name)
{
    std::lock_guard lock(registryMutex());
    const auto accepts = [&](const KeyRef& ref) {
        if (ref.store == nullptr)
            return false;
        const platform::SettingsValue* value = ref.store->find(ref.path, name);
        return value != nullptr && (value->type == platform::SettingsValueType::kString ||
                                    value->type == platform::SettingsValueType::kUInt32);
    };
    if (mergedMode_)
        return accepts(merged_[0]) || accepts(merged_[1]) || accepts(merged_[2]);
    return accepts(key_);
}

const platform::SettingsValue* Registry::findTyped(std::string_view name, uint8_t type) const
{
    const KeyRef* refs[3] = {&key_, nullptr, nullptr};
    if (mergedMode_)
        refs[0] = &merged_[0], refs[1] = &merged_[1], refs[2] = &merged_[2];
    for (const KeyRef* ref : refs) {
        if (ref == nullptr || ref->store == nullptr)
            continue;
        const platform::SettingsValue* value = ref->store->find(ref->path, name);
        if (value != nullptr && static_cast<uint8_t>(value->type) == type)
            return value;
    }
    return nullptr;
}

bool Registry::readString(std::string_view name, std::string& out)
{
    std::lock_guard lock(registryMutex());
    const platform::SettingsValue* value = findTyped(name, static_cast<uint8_t>(platform::SettingsValueType::kString));
    if (value == nullptr)
        return false;
    // Text ends at the first NUL, as a registry text does.
    out = value->bytes.substr(0, value->bytes.find('\0'));
    return true;
}

bool Registry::readDWord(std::string_view name, uint32_t& out)
{
    std::lock_guard lock(registryMutex());
    const platform::SettingsValue* value = findTyped(name, static_cast<uint8_t>(platform::SettingsValueType::kUInt32));
    if (value == nullptr)
        return false;
    out = static_cast<uint32_t>(value->number);
    return true;
}

bool Registry::readBool(std::string_view name, bool& out)
{
    uint32_t value = 0;
    if (!readDWord(name, value))
        return false;
    out = value != 0;
    return true;
}

bool Registry::readQWord(std::string_view name, uint64_t& out)
{
    std::lock_guard lock(registryMutex());
    const platform::SettingsValue* value = findTyped(name, static_cast<uint8_t>(platform::SettingsValueType::kUInt64));
    if (value == nullptr)
        return false;
    out = value->number;
    return true;
}

bool Registry::readBinary(std::string_view name, std::string& out)
{
    std::lock_guard lock(registryMutex());
    const platform::SettingsValue* value = findTyped(name, static_cast<uint8_t>(platform::SettingsValueType::kBinary));
    if (value == nullptr)
        return false;
    out = value->bytes;
    return true;
}

bool Registry::write(std::string_view name, const platform::SettingsValue& value)
{
    std::lock_guard lock(registryMutex());
    if (mergedMode_ || key_.store == nullptr || !key_.writable)
        return false;
    key_.store->set(key_.path, name, value);
    wrote_ = true;
    return true;
}

bool Registry::writeString(std::string_view name, std::string_view text)
{
    // A registry text cannot hold a NUL: it would end the text on reading.
    return write(name, platform::SettingsValue::text(text.substr(0, text.find('\0'))));
}

bool Registry::writeDWord(std::string_view name, uint32_t value)
{
    return write(name, platform::SettingsValue::uint32(value));
}

bool Registry::writeQWord(std::string_view name, uint64_t value)
{
    return write(name, platform::SettingsValue::uint64(value));
}

bool Registry::writeBinary(std::string_view name, std::string_view bytes)
{
    return write(name, platform::SettingsValue::binary(bytes));
}

bool Registry::deleteValue(std::string_view name)
{
    std::lock_guard lock(registryMutex());
    if (mergedMode_ || key_.store == nullptr || !key_.writable)
        return false;
    if (!key_.store->erase(key_.path, name))
        return false;
    wrote_ = true;
    return true;
}

bool Registry::listValues(std::vector<ValueInfo>& list)
{
    std::lock_guard lock(registryMutex());
    const auto enumerate = [&](const KeyRef& ref, int32_t rootIndex) {
        if (ref.store == nullptr)
            return;
        for (const platform::SettingsStore::NamedValue& entry : ref.store->values(ref.path)) {
            switch (entry.value.type) {
            case platform::SettingsValueType::kString:
                list.push_back(ValueInfo{entry.name, 2, rootIndex});
                break;
            case platform::SettingsValueType::kUInt32:
            case platform::SettingsValueType::kUInt64:
                list.push_back(ValueInfo{entry.name, 1, rootIndex});
                break;
            case platform::SettingsValueType::kBinary:
                break;
            }
        }
    };
    if (mergedMode_) {
        for (const KeyRef& ref : merged_)
            enumerate(ref, ref.rootIndex);
    } else {
        enumerate(key_, rootIndex_);
    }
    return !list.empty();
}

} // namespace OV::GP
