/*
 * Moves clipboard formats to and from the platform clipboard by way of a data object: copying
 * turns the object into exchange content, pasting fills a memory block from the clipboard's
 * targets and reads the format back out of it.
 */
#include "uia/SystemClipboard.h"

#include "platform/Clipboard.h"
#include "uia/DirectDataObject.h"
#include "uia/ExchangeTargets.h"

namespace OV::UIA {

bool copyToClipboard(const ClipBoardFormat& format)
{
    platform::clipboard::Content content;
    // The && keeps setContent from running when the conversion fails.
    return exchangeContentOf(*DETAIL::DirectDataObject::create(format), content) &&
           platform::clipboard::setContent(std::move(content));
}

bool pasteFromClipboard(ClipBoardFormat& format)
{
    auto block = std::make_shared<MemoryBlock>();
    const TargetReader read = [](std::string_view target, std::vector<uint8_t>& out) {
        return platform::clipboard::getData(target, out);
    };
    if (!blockFromExchangeTargets(format.formatId(), read, *block))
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
