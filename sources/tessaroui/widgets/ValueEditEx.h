#pragma once
// A value edit with a caption, a stepping strip and hover arrows
// (ValueEditSubForm); disabling it also greys its fonts and arrows.

#include "tessaroui/widgets/ValueEdit.h"
#include "tessaroui/widgets/ValueEditSubForm.h"

class ValueEditEx : public ValueEdit<ValueEditSubForm> {};
