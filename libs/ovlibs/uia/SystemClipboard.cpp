#include "uia/SystemClipboard.h"

#include "gp/FileURL.h"
#include "gp/TextConversion.h"
#include "gp/TextEncoding.h"
#include "platform/Clipboard.h"
#include "uia/DirectDataObject.h"

#include <cstring>
#include <sstream>

namespace OV::UIA {

namespace system_clipboard_detail {

constexpr const char* kUtf8Target = "UTF8_STRING";
constexpr const char* kUtf8MimeTarget = "text/plain;charset=utf-8";
constexpr const char* kUriListTarget = "text/uri-list";

std::vector<uint8_t> bytesOf(const std::string& text)
{
    return {text.begin(), text.end()};
}

// The block's content in the form other programs read.
bool addTargets(uint32_t formatId, const MemoryBlock& block, platform::clipboard::Content& content)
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

// The block of a format from what another program gives.
bool fetchBlock(const ClipBoardFormat& format, MemoryBlock& block)
{
    std::vector<uint8_t> bytes;
    if (format.formatId() == kTextClipBoardFormatId) {
        if (!platform::clipboard::getData(kUtf8Target, bytes) && !platform::clipboard::getData(kUtf8MimeTarget, bytes))
            return false;
        TextClipBoardFormat text;
        text.setText(validUTF8(std::string(bytes.begin(), bytes.end())));
        return text.writeToHandle(block);
    }
    if (format.formatId() == kFileListClipBoardFormatId) {
        if (!platform::clipboard::getData(kUriListTarget, bytes))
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
    const std::string name = clipBoardFormatName(format.formatId());
    if (name.empty() || !platform::clipboard::getData(name, bytes))
        return false;
    block = std::move(bytes);
    return true;
}

} // namespace system_clipboard_detail

bool copyToClipboard(const ClipBoardFormat& format)
{
    const std::shared_ptr<DETAIL::DirectDataObject> data = DETAIL::DirectDataObject::create(format);
    std::vector<FormatDescription> formats;
    if (data->enumFormatEtc(kDirectionGet, formats) != kDataOk)
        return false;
    platform::clipboard::Content content;
    for (const FormatDescription& entry : formats) {
        StorageMedium medium;
        if (data->getData(entry, medium) != kDataOk)
            return false;
        if (!system_clipboard_detail::addTargets(entry.format, *medium.block, content))
            return false;
    }
    return platform::clipboard::setContent(std::move(content));
}

bool pasteFromClipboard(ClipBoardFormat& format)
{
    auto block = std::make_shared<MemoryBlock>();
    if (!system_clipboard_detail::fetchBlock(format, *block))
        return false;
    const std::shared_ptr<DETAIL::DirectDataObject> data = DETAIL::DirectDataObject::create();
    data->setData(FormatDescription{format.formatId()}, StorageMedium{kStorageMemory, std::move(block), {}}, true);
    return readClipBoardFormat(*data, format);
}

bool flushClipboard()
{
    return platform::clipboard::flush();
}

} // namespace OV::UIA
