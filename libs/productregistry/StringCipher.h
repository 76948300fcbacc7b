#pragma once
// The registry's string cipher: Blowfish in ECB mode over zero-padded text,
// base64 on the enciphered side. The log and the category names use it.

#include "platform/Crypto.h"

#include <string>
#include <string_view>

namespace OV::VT3 {

// A Blowfish key schedule, set once from the key bytes.
class BlowfishKey {
public:
    explicit BlowfishKey(std::string_view keyBytes);
    ~BlowfishKey();
    BlowfishKey(const BlowfishKey&) = delete;
    BlowfishKey& operator=(const BlowfishKey&) = delete;

    // Processes whole 8-byte blocks in place; the length is a multiple of 8.
    void processBlocks(std::string& bytes, bool decipher) const;

private:
    platform::BlowfishSchedule schedule_;
};

// Enciphering gives base64 text; deciphering takes it (white space around it
// is ignored) and gives the text up to its first zero byte. A text that is not
// base64 throws std::logic_error from the decoder.
std::string cipherText(std::string_view text, const BlowfishKey& key, bool decipher);
// With the key text's bytes and its terminating zero byte as the key; an empty
// text or key gives the text unchanged.
std::string cipherTextWithKey(std::string_view text, std::string_view keyText, bool decipher);

} // namespace OV::VT3
