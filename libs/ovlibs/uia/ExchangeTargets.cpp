/*
 * Converts between the program's own format blocks and the named byte targets that X programs
 * exchange. On the way out, exchangeContentOf walks a data object and hands each entry to
 * addExchangeTargets, which re-encodes text and file lists and copies other blocks byte for byte.
 * On the way in, blockFromExchangeTargets pulls targets through the caller's reader and rebuilds a
 * block.
 */
#include "uia/ExchangeTargets.h"

#include "gp/FileURL.h"
#include "uia/DirectDataObject.h"

#include <sstream>

namespace OV::UIA {

namespace exchange_targets_detail {

std::vector<uint8_t> bytesOf(const std::string& text)
{
    return {text.begin(), text.end()};
}

} // namespace exchange_targets_detail

using exchange_targets_detail::bytesOf;

bool addExchangeTargets(uint32_t formatId, const MemoryBlock& block, platform::clipboard::Content& content)
{
    if (formatId == kTextClipBoardFormatId) {
        TextClipBoardFormat text;
        text.readFromHandle(block);
        content[kUtf8Target] = content[kUtf8MimeTarget] = bytesOf(text.getText());
        return true;
    }
    if (formatId == kFileListClipBoardFormatId) {
        FileListClipBoardFormat list;
        list.readFromHandle(block);
        std::string uris;
        // The CRLF ends every URI, the last one included; an empty list still gets its target,
        // with no bytes.
        for (const GP::FilePath& file : list.files)
            uris += GP::pathTextToFileURL(file.text()) + "\r\n";
        content[kUriListTarget] = bytesOf(uris);
        return true;
    }
    const std::string name = clipBoardFormatName(formatId);
    if (name.empty())
        return false;
    content[name] = block;
    return true;
}

bool blockFromExchangeTargets(uint32_t formatId, const TargetReader& read, MemoryBlock& block)
{
    std::vector<uint8_t> bytes;
    if (formatId == kTextClipBoardFormatId) {
        // The MIME name is asked for only when the first name gives nothing.
        if (!read(kUtf8Target, bytes) && !read(kUtf8MimeTarget, bytes))
            return false;
        TextClipBoardFormat text;
        text.setText(validUTF8(std::string(bytes.begin(), bytes.end())));
        return text.writeToHandle(block);
    }
    if (formatId == kFileListClipBoardFormatId) {
        if (!read(kUriListTarget, bytes))
            return false;
        FileListClipBoardFormat list;
        std::istringstream lines(std::string(bytes.begin(), bytes.end()));
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            std::string path;
            if (!line.empty() && line[0] != '#' && GP::fileURLToPath(line, path))
                list.files.emplace_back(validUTF8(path));
        }
        return list.writeToHandle(block);
    }
    const std::string name = clipBoardFormatName(formatId);
    if (name.empty() || !read(name, bytes))
        return false;
    block = std::move(bytes);
    return true;
}

bool exchangeContentOf(DETAIL::DirectDataObject& data, platform::clipboard::Content& content)
{
    std::vector<FormatDescription> formats;
    if (data.enumFormatEtc(kDirectionGet, formats) != kDataOk)
        return false;
    for (const FormatDescription& entry : formats) {
        StorageMedium medium;
        // The first entry that fails ends the walk, and targets added before it stay in content.
        if (data.getData(entry, medium) != kDataOk || !addExchangeTargets(entry.format, *medium.block, content))
            return false;
    }
    return true;
}

} // namespace OV::UIA
