#pragma once
// A bare control that draws nothing: a placeholder a form resource can name,
// whose rectangle, id and hint the application uses.

#include "vux/core/src/controls/Control.h"

namespace OV::VUX {

class GenericControl : public Control {};

} // namespace OV::VUX
