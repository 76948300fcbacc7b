#pragma once
// What the layers above may include of the middle one.
#include "low/Low.h"
