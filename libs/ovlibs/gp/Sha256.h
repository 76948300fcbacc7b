#pragma once
// SHA-256 (FIPS 180-4) of a byte range. Its own code, as MD5 is: the usage
// client hashes its id at every start, and loading the crypto library for
// that kept 3.4 MiB resident. Any thread.

#include <array>
#include <cstddef>
#include <cstdint>

namespace OV::GP {

std::array<uint8_t, 32> Sha256(const void* data, size_t length) noexcept;

// The same digest of bytes that arrive in pieces (a render's buffers), so that
// nobody has to hold them all.
class Sha256Stream {
public:
    Sha256Stream() noexcept;
    void add(const void* data, size_t length) noexcept;
    // The digest of everything added; the stream is spent afterwards.
    std::array<uint8_t, 32> finish() noexcept;

private:
    uint32_t state_[8];
    uint8_t pending_[64] = {};
    size_t pendingLength_ = 0;
    uint64_t length_ = 0;
};

} // namespace OV::GP
