#pragma once
// The middle layer's own, off its face.
#include "mid/Mid.h"
