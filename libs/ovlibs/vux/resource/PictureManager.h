#pragma once
// The pictures of a window's forms by resource id.

#include "uia/Picture.h"
#include "vux/resource/CountedResources.h"

namespace OV::VUX {

class PictureManager : public DETAIL::CountedResources<UIA::Picture> {};

} // namespace OV::VUX
