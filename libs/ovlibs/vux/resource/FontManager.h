#pragma once
// The fonts of a window's forms by resource id.

#include "vux/resource/CountedResources.h"
#include "vux/resource/Font.h"

namespace OV::VUX {

class FontManager : public DETAIL::CountedResources<Font> {};

} // namespace OV::VUX
