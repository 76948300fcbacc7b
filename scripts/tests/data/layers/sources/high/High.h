#pragma once
#include "../mid/Mid.h"
#include "mid/top/Top.h"
