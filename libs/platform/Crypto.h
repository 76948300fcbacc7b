#pragma once
// OpenSSL's digests and base64 block coder. The library is loaded with the
// first call, not at start: linked, it costs every process well over a
// megabyte of resident memory, most of which never digests anything.
// Any thread; no state but the loaded library.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace platform {

// MD5 and SHA-256 are the general library's own (gp/Md5.h, gp/Sha256.h).
enum class DigestKind { SHA1 };

// Empty when OpenSSL cannot be loaded.
std::vector<uint8_t> computeDigest(DigestKind kind, const void* data, size_t length);

// Standard base64 with padding, no line breaks: 4 characters for every 3
// bytes begun. The characters written, or -1 when OpenSSL cannot be loaded.
int64_t encodeBase64Block(const uint8_t* bytes, size_t length, char* out);

// Decodes groups of 4 characters (length a multiple of 4, alphabet already
// checked by the caller) into 3 bytes each, padding counted as zero bytes.
// The bytes written, or -1 when OpenSSL cannot be loaded or refuses the text.
int64_t decodeBase64Block(const char* text, size_t length, uint8_t* out);

// A Blowfish key schedule (OpenSSL's block functions), for ECB over whole
// 8-byte blocks. Without OpenSSL it is not `usable` and leaves blocks as
// they are.
class BlowfishSchedule {
public:
    explicit BlowfishSchedule(std::string_view keyBytes);
    ~BlowfishSchedule();
    BlowfishSchedule(const BlowfishSchedule&) = delete;
    BlowfishSchedule& operator=(const BlowfishSchedule&) = delete;

    bool usable() const { return key_ != nullptr; }
    // `length` bytes in place, a multiple of 8.
    void processBlocks(uint8_t* bytes, size_t length, bool decipher) const;

private:
    struct Key;
    std::unique_ptr<Key> key_;
};

} // namespace platform
