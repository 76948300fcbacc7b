/*
 * Converts text both ways through iconv, with UTF-16 in the machine's own byte order on one side.
 * Each call takes a descriptor from a per-thread cache, runs iconv until it stops, deals by hand
 * with the character it stopped at and goes on behind it. Bytes that a single-byte code page
 * leaves undefined map to the code point of equal value in both directions; the encoder recognises
 * them by asking the decoder.
 */
#include "platform/CodePage.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace platform {

namespace {

// Must match the number of CodePage values, which index the descriptor table directly; a value
// outside it is treated as a code page iconv lacks.
constexpr int kCodePageCount = 5;
const iconv_t kNoDescriptor = reinterpret_cast<iconv_t>(-1);
constexpr size_t kIconvFailed = static_cast<size_t>(-1);

const char* iconvName(CodePage codePage)
{
    switch (codePage) {
    case CodePage::Windows1252:
    // The old texts come from Western Windows systems, whose ANSI code page is 1252.
    case CodePage::SystemAnsi: return "WINDOWS-1252";
    case CodePage::MacRoman: return "MACINTOSH";
    case CodePage::UTF7: return "UTF-7";
    case CodePage::UTF8: return "UTF-8";
    }
    return "UTF-8";
}

const char* utf16Name()
{
    // With the byte order named, iconv neither writes a byte order mark nor expects one.
    return std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
}

bool isSingleByte(CodePage codePage)
{
    return codePage == CodePage::Windows1252 || codePage == CodePage::SystemAnsi || codePage == CodePage::MacRoman;
}

// iconv descriptors are costly to open and not shareable between threads: keep one
// per thread, code page and direction.
class Descriptors {
public:
    Descriptors()
    {
        for (auto& pair : descriptors_)
            pair[0] = pair[1] = kNoDescriptor;
    }
    ~Descriptors()
    {
        for (auto& pair : descriptors_)
            for (iconv_t descriptor : pair)
                if (descriptor != kNoDescriptor)
                    iconv_close(descriptor);
    }
    Descriptors(const Descriptors&) = delete;
    Descriptors& operator=(const Descriptors&) = delete;

    // Reset to the initial shift state; kNoDescriptor when iconv lacks the code page.
    iconv_t get(CodePage codePage, bool toUTF16)
    {
        const int index = static_cast<int>(codePage);
        if (index < 0 || index >= kCodePageCount)
            return kNoDescriptor;
        iconv_t& descriptor = descriptors_[index][toUTF16 ? 0 : 1];
        // A failed open leaves the slot empty, so the next call tries again.
        if (descriptor == kNoDescriptor) {
            descriptor = toUTF16 ? iconv_open(utf16Name(), iconvName(codePage))
                                 : iconv_open(iconvName(codePage), utf16Name());
            if (descriptor == kNoDescriptor)
                return kNoDescriptor;
        }
        // No shift state of an earlier text, such as an open UTF-7 base64 run, may carry over into
        // this one.
        iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
        return descriptor;
    }

private:
    iconv_t descriptors_[kCodePageCount][2];
};

thread_local Descriptors descriptors;

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// A byte the code page leaves undefined decodes to the code point of its value; encoding
// that code point gives the byte back, so such texts survive a round trip.
bool isUndefinedByte(CodePage codePage, char16_t unit)
{
    if (unit < 0x80 || unit > 0xFF)
        return false;
    const char byte = static_cast<char>(unit);
    char16_t decoded = 0;
    // In Windows-1252 the byte 0x81 decodes to U+0081, so U+0081 encodes as 0x81; the byte 0x80
    // decodes to U+20AC, so U+0080 is not such a byte. This uses the descriptor of the other
    // direction and leaves the encoder's own state alone.
    return decodeCodePage(codePage, &byte, 1, &decoded) == 1 && decoded == unit;
}

} // namespace

size_t decodeCodePage(CodePage codePage, const char* bytes, size_t count, char16_t* out)
{
    if (bytes == nullptr || count == 0 || out == nullptr)
        return 0;
    iconv_t descriptor = descriptors.get(codePage, true);
    if (descriptor == kNoDescriptor)
        return 0;

    char* in = const_cast<char*>(bytes);
    size_t inLeft = count;
    char* const outStart = reinterpret_cast<char*>(out);
    char* outPos = outStart;
    size_t outLeft = count * sizeof(char16_t);
    while (inLeft > 0) {
        if (iconv(descriptor, &in, &inLeft, &outPos, &outLeft) != kIconvFailed)
            break;
        if (errno != EILSEQ)
            break; // EINVAL: an unfinished sequence at the end is dropped
        if (isSingleByte(codePage) && outLeft >= sizeof(char16_t)) {
            // iconv leaves its input pointer at the offending byte. Without the unsigned step a
            // signed char would turn 0x81 into 0xFF81.
            const char16_t unit = static_cast<unsigned char>(*in);
            std::memcpy(outPos, &unit, sizeof unit);
            outPos += sizeof unit;
            outLeft -= sizeof unit;
        }
        ++in;
        --inLeft;
        // The broken byte may lie inside a UTF-7 base64 run; decoding restarts in the initial
        // state behind it.
        if (!isSingleByte(codePage))
            iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
    }
    iconv(descriptor, nullptr, nullptr, &outPos, &outLeft);
    return static_cast<size_t>(outPos - outStart) / sizeof(char16_t);
}

std::string encodeCodePage(CodePage codePage, const char16_t* text, size_t count, bool* usedDefaultChar)
{
    if (usedDefaultChar != nullptr)
        *usedDefaultChar = false;
    std::string result;
    if (text == nullptr || count == 0)
        return result;
    iconv_t descriptor = descriptors.get(codePage, false);
    if (descriptor == kNoDescriptor)
        return result;

    const char16_t* const end = text + count;
    char* in = reinterpret_cast<char*>(const_cast<char16_t*>(text));
    size_t inLeft = count * sizeof(char16_t);
    char buffer[1024];
    for (;;) {
        char* outPos = buffer;
        size_t outLeft = sizeof buffer;
        const size_t converted = iconv(descriptor, &in, &inLeft, &outPos, &outLeft);
        // Saved at once, because the append below may allocate and change errno.
        const int error = errno;
        result.append(buffer, static_cast<size_t>(outPos - buffer));
        if (converted != kIconvFailed || inLeft == 0)
            break;
        // The buffer was full. Its bytes are already in the result, and iconv goes on from where
        // it stopped.
        if (error == E2BIG)
            continue;
        if (error != EILSEQ)
            break; // EINVAL: a high surrogate at the very end is dropped
        const char16_t* unit = reinterpret_cast<const char16_t*>(in);
        // A surrogate pair is one character: it is skipped as two units and gives a single "?",
        // not two.
        size_t units = 1;
        if (isHighSurrogate(*unit) && unit + 1 < end && isLowSurrogate(unit[1]))
            units = 2;
        const bool unpaired = units == 1 && (isHighSurrogate(*unit) || isLowSurrogate(*unit));
        if (!unpaired && isSingleByte(codePage)) {
            if (isUndefinedByte(codePage, *unit)) {
                result.push_back(static_cast<char>(*unit));
            } else {
                result.push_back('?');
                if (usedDefaultChar != nullptr)
                    *usedDefaultChar = true;
            }
        }
        in += units * sizeof(char16_t);
        inLeft -= units * sizeof(char16_t);
    }
    char* outPos = buffer;
    size_t outLeft = sizeof buffer;
    // UTF-7 may still owe the bytes that close its last base64 run; they come out only with this
    // call.
    iconv(descriptor, nullptr, nullptr, &outPos, &outLeft);
    result.append(buffer, static_cast<size_t>(outPos - buffer));
    return result;
}

} // namespace platform
