#include "Mid.h"
#include "MidInner.h"
