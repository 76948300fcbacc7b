#pragma once
// A value edit with a caption and a stepping strip (BasicValueEditSubForm).

#include "tessaroui/widgets/BasicValueEditSubForm.h"
#include "tessaroui/widgets/ValueEdit.h"

class BasicValueEdit : public ValueEdit<BasicValueEditSubForm> {};
