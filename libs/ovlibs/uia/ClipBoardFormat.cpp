/*
 * Turns text, file lists and this run's drag handles into byte blocks and back, and hands out the
 * format ids those blocks travel under. Each format's constructor passes its id to the base from a
 * function-local static, so its name is registered once, on first use. The raw formats share one
 * read and write pair that sizes the block with byteSize() and leaves the content to fromBytes and
 * toBytes, while the file list parses and builds its whole block itself. Names other than the two
 * standard constants get ids from one table under a mutex, where a name's position determines its
 * id.
 */
#include "uia/ClipBoardFormat.h"

#include "gp/TextConversion.h"
#include "gp/TextEncoding.h"
#include "platform/Uuid.h"

#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>

namespace OV::UIA {

const char* const kTextClipBoardFormatName = "orvelle.unicodetext";
const char* const kFileListClipBoardFormatName = "orvelle.filelist";

namespace clip_board_format_detail {

// Private ids start where the system's registered ones do.
constexpr uint32_t kFirstPrivateId = 0xC000;

struct Registry {
    std::mutex mutex;
    std::vector<std::string> names; // index + kFirstPrivateId
};

Registry& registry()
{
    // Allocated once and not deleted, so that the table still exists for calls made while static
    // objects are being destroyed.
    static auto* table = new Registry;
    return *table;
}

// The caller must have checked that four bytes are there; memcpy is used because the block gives
// no alignment.
uint32_t readU32(const uint8_t* bytes)
{
    uint32_t value = 0;
    std::memcpy(&value, bytes, 4);
    return value;
}

// Returns the byte count of the well-formed sequence starting at `at`, or 0 when it is malformed
// or cut off by the end of the text. `at` must be below text.size().
size_t utf8SequenceLength(const std::string& text, size_t at)
{
    const auto lead = static_cast<uint8_t>(text[at]);
    const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    if (length == 0 || at + length > text.size())
        return 0;
    // The shift strips the length marker from the lead byte: for length 3 the mask is 0x0F. The
    // bytes E2 82 AC thus give 2, then 0x82, then 0x20AC.
    uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<uint8_t>(text[at + i]);
        if ((next >> 6) != 2)
            return 0;
        code = (code << 6) | (next & 0x3F);
    }
    // Indexed by length, this refuses overlong forms: C0 80 decodes to 0, which is below the 0x80
    // that two bytes must reach. Surrogates and codes above 0x10FFFF are refused as well.
    static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

} // namespace clip_board_format_detail

std::string validUTF8(const std::string& bytes)
{
    std::string text;
    text.reserve(bytes.size());
    for (size_t at = 0; at < bytes.size();) {
        const size_t length = clip_board_format_detail::utf8SequenceLength(bytes, at);
        if (length == 0) {
            text += "\xEF\xBF\xBD";
            // Only one byte is skipped, so a good character right after a broken lead survives: E2
            // 41 becomes U+FFFD and "A".
            ++at;
        } else {
            text.append(bytes, at, length);
            at += length;
        }
    }
    return text;
}

uint32_t registerClipBoardFormat(const char* name)
{
    if (name == kTextClipBoardFormatName)
        return kTextClipBoardFormatId;
    if (name == kFileListClipBoardFormatName)
        return kFileListClipBoardFormatId;
    if (name == nullptr || *name == '\0')
        return 0;
    clip_board_format_detail::Registry& table = clip_board_format_detail::registry();
    std::lock_guard<std::mutex> guard(table.mutex);
    // The position is the id, so the third distinct name gets 0xC002. Removing or reordering
    // entries would make ids already handed out stand for other names.
    for (size_t i = 0; i < table.names.size(); ++i)
        if (table.names[i] == name)
            return clip_board_format_detail::kFirstPrivateId + static_cast<uint32_t>(i);
    table.names.emplace_back(name);
    return clip_board_format_detail::kFirstPrivateId + static_cast<uint32_t>(table.names.size() - 1);
}

std::string clipBoardFormatName(uint32_t id)
{
    if (id == kTextClipBoardFormatId)
        return kTextClipBoardFormatName;
    if (id == kFileListClipBoardFormatId)
        return kFileListClipBoardFormatName;
    clip_board_format_detail::Registry& table = clip_board_format_detail::registry();
    // The lock also covers the copy into the result, because a registration on another thread may
    // reallocate the vector.
    std::lock_guard<std::mutex> guard(table.mutex);
    const uint32_t first = clip_board_format_detail::kFirstPrivateId;
    if (id < first || id - first >= table.names.size())
        return {};
    return table.names[id - first];
}

const std::string& internalClipBoardFormatName()
{
    static const std::string name =
        "orvelle.application.internalclipboardformat." + GP::uuidToString(platform::randomUuid());
    return name;
}

bool RawDataClipBoardFormat::readFromHandle(const MemoryBlock& block)
{
    return fromBytes(block.data(), block.size());
}

bool RawDataClipBoardFormat::writeToHandle(MemoryBlock& block) const
{
    try {
        block.assign(byteSize(), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The block has exactly byteSize() bytes at this point, so an override of toBytes that writes
    // more would run past its end.
    toBytes(block.data());
    return true;
}

TextClipBoardFormat::TextClipBoardFormat() : RawDataClipBoardFormat([] {
    static const uint32_t id = registerClipBoardFormat(kTextClipBoardFormatName);
    return id;
}())
{
}

bool TextClipBoardFormat::fromBytes(const uint8_t* data, size_t size)
{
    text_.clear();
    // An odd last byte is ignored, and text without a 0 unit ends with the block: 5 bytes give at
    // most 2 units.
    for (size_t unit = 0; unit < size / 2; ++unit) {
        char16_t value = 0;
        std::memcpy(&value, data + unit * 2, 2);
        if (value == 0)
            break;
        text_ += value;
    }
    return true;
}

void TextClipBoardFormat::toBytes(uint8_t* destination) const
{
    // Clearing the block first supplies the closing 0 unit: for "ab" byteSize() is 6 and the copy
    // fills only the first 4 bytes.
    std::memset(destination, 0, byteSize());
    std::memcpy(destination, text_.data(), text_.size() * 2);
}

size_t TextClipBoardFormat::byteSize() const
{
    return (text_.size() + 1) * 2;
}

void TextClipBoardFormat::setText(const std::string& utf8)
{
    text_ = GP::utf8ToWide(utf8);
}

std::string TextClipBoardFormat::getText() const
{
    return GP::toUTF8(text_);
}

InternalClipBoardFormat::InternalClipBoardFormat() : RawDataClipBoardFormat([] {
    static const uint32_t id = registerClipBoardFormat(internalClipBoardFormatName().c_str());
    return id;
}())
{
}

bool InternalClipBoardFormat::fromBytes(const uint8_t* data, size_t size)
{
    // A short block leaves both handles as they were; bytes after the sixteenth are ignored.
    if (size < 16)
        return false;
    std::memcpy(&dragObject, data, 8);
    std::memcpy(&sourceWindow, data + 8, 8);
    return true;
}

void InternalClipBoardFormat::toBytes(uint8_t* destination) const
{
    std::memcpy(destination, &dragObject, 8);
    std::memcpy(destination + 8, &sourceWindow, 8);
}

FileListClipBoardFormat::FileListClipBoardFormat() : ClipBoardFormat([] {
    static const uint32_t id = registerClipBoardFormat(kFileListClipBoardFormatName);
    return id;
}())
{
}

bool FileListClipBoardFormat::readFromHandle(const MemoryBlock& block)
{
    files.clear();
    // A block too short for the header counts as an empty list, not as a failure.
    if (block.size() < 20)
        return true;
    const bool wide = clip_board_format_detail::readU32(block.data() + 16) != 0;
    const size_t unit = wide ? 2 : 1;
    // The offset comes from the block itself, so each read below first compares `at` with the
    // block's size; an offset past the end yields an empty list.
    size_t at = clip_board_format_detail::readU32(block.data());
    for (;;) {
        std::string name;
        if (wide) {
            std::u16string units;
            for (; at + 2 <= block.size(); at += 2) {
                char16_t value = 0;
                std::memcpy(&value, block.data() + at, 2);
                if (value == 0)
                    break;
                units += value;
            }
            name = validUTF8(GP::toUTF8(units));
        } else {
            size_t end = at;
            while (end < block.size() && block[end] != 0)
                ++end;
            if (at < end)
                name = validUTF8(std::string(reinterpret_cast<const char*>(block.data()) + at, end - at));
            at = end;
        }
        // The empty name ends the list, as does the block's end.
        if (name.empty())
            break;
        // `at` stands on the terminator here and steps over it. With wide names from offset 20,
        // "/a" fills bytes 20 to 23, its terminator 24 and 25, and the next name starts at 26.
        at += unit;
        std::error_code error;
        // The overload with an error code makes a path that cannot be examined count as no folder
        // instead of throwing.
        if (name.back() != '/' && std::filesystem::is_directory(name, error))
            name += '/';
        files.emplace_back(name);
    }
    for (GP::FilePath& file : files)
        file.updateFileType();
    return true;
}

bool FileListClipBoardFormat::writeToHandle(MemoryBlock& block) const
{
    std::vector<std::u16string> names;
    // The header plus the unit that ends the list; the loop adds each name with its own
    // terminator. A single "/a" needs 22 + 6 = 28 bytes.
    size_t size = 20 + 2;
    for (const GP::FilePath& file : files) {
        names.push_back(GP::utf8ToWide(file.text()));
        size += (names.back().size() + 1) * 2;
    }
    try {
        // The zero fill provides the terminators and the list's end, so the loop below copies only
        // the names and skips one unit after each.
        block.assign(size, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const uint32_t offset = 20;
    const uint32_t wide = 1;
    std::memcpy(block.data(), &offset, 4);
    std::memcpy(block.data() + 16, &wide, 4);
    size_t at = 20;
    for (const std::u16string& name : names) {
        std::memcpy(block.data() + at, name.data(), name.size() * 2);
        at += (name.size() + 1) * 2;
    }
    return true;
}

} // namespace OV::UIA
