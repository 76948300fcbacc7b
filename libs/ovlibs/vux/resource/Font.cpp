#include "vux/resource/Font.h"

namespace OV::VUX {

int32_t Font::getTextWidth(std::string_view /*text*/) const
{
    return 0;
}

int32_t Font::countFitting(std::string_view /*text*/, int32_t /*width*/) const
{
    return 0;
}

void Font::drawText(UIA::Picture& /*picture*/, int32_t /*x*/, int32_t /*y*/, int32_t /*width*/,
                    int32_t /*height*/, std::string_view /*text*/) const
{
}

void Font::drawTextHighlighted(UIA::Picture& /*picture*/, int32_t /*x*/, int32_t /*y*/, int32_t /*width*/,
                               int32_t /*height*/, std::string_view /*text*/) const
{
}

} // namespace OV::VUX
