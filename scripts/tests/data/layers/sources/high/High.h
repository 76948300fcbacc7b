#pragma once
#include "../mid/Mid.h"
#include "mid/face/MidFace.h"
#include "mid/top/Top.h"
