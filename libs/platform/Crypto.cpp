/*
 * Finds five libcrypto functions at run time and calls them through typed pointers. The first call
 * on any thread loads the library under a once flag; later ones read the same static table, which
 * nothing changes afterwards. The digest and base64 entries count as one group and the Blowfish
 * pair as another, so one group can serve while the other is missing. Long base64 texts pass
 * through in pieces whose results join without a seam.
 */
#include "platform/Crypto.h"

#include "platform/DynamicLibrary.h"

// The block functions are the library's standard Blowfish; only the
// higher-level interface is the newer one.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>
#include <openssl/evp.h>
#include <openssl/opensslv.h>
#include <openssl/sha.h>

#include <algorithm>
#include <mutex>
#include <string>

namespace platform {

namespace {

// The one-shot digests, not EVP_Digest: the generic interface sets up the
// library's algorithm providers on its first call, which leaves another 2 MB
// resident.
struct CryptoEntries {
    decltype(&SHA1) sha1 = nullptr;
    decltype(&EVP_EncodeBlock) encodeBlock = nullptr;
    decltype(&EVP_DecodeBlock) decodeBlock = nullptr;
    decltype(&BF_set_key) blowfishSetKey = nullptr;
    decltype(&BF_ecb_encrypt) blowfishBlock = nullptr;
};

// The pointer's type comes from the OpenSSL header through decltype, so the cast and the later
// calls follow the declared signature.
template <typename Entry> bool findCryptoEntry(void* library, const char* name, Entry& entry)
{
    entry = reinterpret_cast<Entry>(findLibrarySymbol(library, name));
    return entry != nullptr;
}

struct LoadedCrypto {
    CryptoEntries entries;
    bool digests = false;
    bool blowfish = false;
};

// Loaded once and kept.
const LoadedCrypto& loadedCrypto()
{
    static LoadedCrypto loaded;
    static std::once_flag once;
    std::call_once(once, [] {
        // The major version is that of the headers compiled against: 3 gives libcrypto.so.3.
        // Another major version could differ from the signatures taken from those headers.
        void* library = loadDynamicLibrary("libcrypto.so." + std::to_string(OPENSSL_VERSION_MAJOR));
        CryptoEntries& entries = loaded.entries;
        // The chain stops at the first missing name and leaves the later pointers null, so callers
        // must go by the flag and not by a single pointer.
        loaded.digests = findCryptoEntry(library, "SHA1", entries.sha1) &&
                         findCryptoEntry(library, "EVP_EncodeBlock", entries.encodeBlock) &&
                         findCryptoEntry(library, "EVP_DecodeBlock", entries.decodeBlock);
        loaded.blowfish = findCryptoEntry(library, "BF_set_key", entries.blowfishSetKey) &&
                          findCryptoEntry(library, "BF_ecb_encrypt", entries.blowfishBlock);
    });
    return loaded;
}

// Null when the library or one of its digest and base64 entries is missing.
const CryptoEntries* cryptoEntries()
{
    const LoadedCrypto& loaded = loadedCrypto();
    return loaded.digests ? &loaded.entries : nullptr;
}

// The block coder counts in int: longer texts go through in pieces.
constexpr size_t kBytesPerPiece = size_t(3) << 20;
// 3145728 bytes become 4194304 characters. Both sizes are whole groups, so padding can arise in
// the last piece alone and the joined pieces equal one long encoding.
constexpr size_t kCharactersPerPiece = kBytesPerPiece / 3 * 4;

} // namespace

std::vector<uint8_t> computeDigest(DigestKind kind, const void* data, size_t length)
{
    const CryptoEntries* crypto = cryptoEntries();
    if (crypto == nullptr) return {};
    // Null data is replaced by a valid address; the length must then be 0, which gives the
    // ordinary 20-byte digest of an empty input.
    static const uint8_t kNothing = 0;
    const auto* bytes = static_cast<const unsigned char*>(data != nullptr ? data : &kNothing);
    std::vector<uint8_t> digest;
    switch (kind) {
    case DigestKind::SHA1:
        digest.resize(SHA_DIGEST_LENGTH);
        crypto->sha1(bytes, length, digest.data());
        break;
    }
    return digest;
}

int64_t encodeBase64Block(const uint8_t* bytes, size_t length, char* out)
{
    const CryptoEntries* crypto = cryptoEntries();
    if (crypto == nullptr) return -1;
    int64_t written = 0;
    for (size_t done = 0; done < length; done += kBytesPerPiece) {
        const size_t piece = std::min(kBytesPerPiece, length - done);
        // EVP_EncodeBlock also writes a terminating zero, which the next piece overwrites. The
        // buffer needs room for it: 5 bytes give 8 characters and take 9.
        written += crypto->encodeBlock(reinterpret_cast<unsigned char*>(out + written), bytes + done, int(piece));
    }
    return written;
}

int64_t decodeBase64Block(const char* text, size_t length, uint8_t* out)
{
    const CryptoEntries* crypto = cryptoEntries();
    if (crypto == nullptr || length % 4 != 0) return -1;
    int64_t written = 0;
    for (size_t done = 0; done < length; done += kCharactersPerPiece) {
        const size_t piece = std::min(kCharactersPerPiece, length - done);
        const int got = crypto->decodeBlock(out + written, reinterpret_cast<const unsigned char*>(text + done), int(piece));
        // A refusal in a later piece leaves the earlier pieces' bytes in the output.
        if (got < 0) return -1;
        written += got;
    }
    return written;
}

struct BlowfishSchedule::Key {
    BF_KEY schedule;
};

BlowfishSchedule::BlowfishSchedule(std::string_view keyBytes)
{
    const LoadedCrypto& loaded = loadedCrypto();
    if (!loaded.blowfish) return;
    key_ = std::make_unique<Key>();
    loaded.entries.blowfishSetKey(&key_->schedule, static_cast<int>(keyBytes.size()),
                                  reinterpret_cast<const unsigned char*>(keyBytes.data()));
}

// Defined here because unique_ptr needs the complete Key to delete it.
BlowfishSchedule::~BlowfishSchedule() = default;

void BlowfishSchedule::processBlocks(uint8_t* bytes, size_t length, bool decipher) const
{
    // A key exists only if both Blowfish entries were found, so the pointer read next is not null.
    if (key_ == nullptr) return;
    const auto block = loadedCrypto().entries.blowfishBlock;
    // Blocks are independent of one another. A tail shorter than 8 bytes stays untouched: of 20
    // bytes the first 16 are processed.
    for (size_t at = 0; at + 8 <= length; at += 8)
        block(bytes + at, bytes + at, &key_->schedule, decipher ? BF_DECRYPT : BF_ENCRYPT);
}

} // namespace platform
