#include "productregistry/Uuid.h"

#include "gp/UuidText.h"

#include <boost/random/taus88.hpp>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <atomic>
#include <random>

namespace OV::VT3 {

namespace {

void markVersion4(Uuid& uuid)
{
    uuid.data[6] = static_cast<uint8_t>((uuid.data[6] & 0x0F) | 0x40);
    uuid.data[8] = static_cast<uint8_t>((uuid.data[8] & 0x3F) | 0x80);
}

boost::random::taus88& sharedGenerator()
{
    static boost::random::taus88 generator([] {
        std::random_device device;
        return static_cast<uint32_t>(device());
    }());
    return generator;
}

std::atomic_flag sharedGeneratorBusy = ATOMIC_FLAG_INIT;

} // namespace

Uuid uuidFromText(std::string_view text)
{
    return GP::uuidFromString(std::string(text));
}

std::string uuidToText(const Uuid& uuid)
{
    return boost::uuids::to_string(uuid);
}

Uuid newRandomUuid()
{
    boost::uuids::random_generator generator;
    Uuid uuid = generator();
    markVersion4(uuid);
    return uuid;
}

Uuid newSharedRandomUuid()
{
    boost::random::taus88& generator = sharedGenerator();
    if (sharedGeneratorBusy.test_and_set(std::memory_order_acquire))
        return newRandomUuid();
    Uuid uuid;
    for (size_t at = 0; at < uuid.size(); at += 4) {
        const uint32_t value = static_cast<uint32_t>(generator());
        for (size_t i = 0; i < 4; ++i)
            uuid.data[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
    sharedGeneratorBusy.clear(std::memory_order_release);
    markVersion4(uuid);
    return uuid;
}

} // namespace OV::VT3
