/*
 * Keeps one process-wide flag, initially on, which the getter reads and the setter replaces.
 */
#include "vux/resource/DefaultAlphaMode.h"

namespace OV::VUX {

namespace alpha_mode_detail {
bool defaultAlphaMode = true;
}

bool getDefaultAlphaMode()
{
    return alpha_mode_detail::defaultAlphaMode;
}

void setDefaultAlphaMode(bool on)
{
    alpha_mode_detail::defaultAlphaMode = on;
}

} // namespace OV::VUX
