#include "app/ProcessGlobals.h"

#include "script/ControlParameterNames.h"

void BuildProcessGlobals()
{
    // Lowest layer first: a table built later may read one built earlier.
    ControlParameterIdTable();
    InstrumentElementIdTable();
}
