#include "vux/core/src/detail/StaticScrollablePaneInitializer.h"

namespace OV::VUX {

// Built before main; its constructor reads nothing outside itself.
DETAIL::StaticScrollablePaneInitializer staticScrollablePane;

} // namespace OV::VUX
