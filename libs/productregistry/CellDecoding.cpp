#include "productregistry/CellDecoding.h"

#include "productregistry/StringCipher.h"

#include <map>
#include <mutex>
#include <random>
#include <stdexcept>
#include <vector>

namespace OV::VT3 {

namespace {

// One seed's generator with every output it has produced, so that rows
// with rising key indexes generate each number once.
class KeyStream {
public:
    explicit KeyStream(uint32_t seed) : generator_(seed) {}

    uint32_t valueAt(size_t index)
    {
        while (values_.size() <= index)
            values_.push_back(static_cast<uint32_t>(generator_()));
        return values_[index];
    }

private:
    std::mt19937 generator_;
    std::vector<uint32_t> values_;
};

std::mutex& keyStreamsMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The category cache and the resource finders share them, on their own threads.
std::map<uint32_t, KeyStream>& keyStreams()
{
    static std::map<uint32_t, KeyStream> streams;
    return streams;
}

} // namespace

bool cellKeyNumber(int64_t index, uint32_t seed, uint32_t& number)
{
    if (index < 0 || index > kMaxCellKeyIndex)
        return false;
    std::lock_guard lock(keyStreamsMutex());
    KeyStream& stream = keyStreams().try_emplace(seed, seed).first->second;
    number = stream.valueAt(static_cast<size_t>(index));
    return true;
}

bool decodeCell(const std::string& stored, int64_t index, uint32_t seed, std::string& plain)
{
    plain.clear();
    if (stored.empty())
        return true;
    uint32_t number = 0;
    if (!cellKeyNumber(index, seed, number))
        return false;
    try {
        plain = cipherTextWithKey(stored, std::to_string(number), true);
    } catch (const std::logic_error&) {
        plain.clear();
        return false;
    }
    return true;
}

} // namespace OV::VT3
