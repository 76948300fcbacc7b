// The process-wide tables as the first line of main sees them, before the
// program builds anything: each answers with its value through its own
// subsystem, whatever order the linker put the files in. Then the program's
// start list runs, and the same tables still answer the same. Exit releases
// them under the sanitizers' leak check.

#include "app/ProcessGlobals.h"
#include "script/ControlParameterNames.h"

#include <cstdio>
#include <string>

namespace {

int failures = 0;

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "wrong at start: %s\n", what);
        ++failures;
    }
}

void checkGlobals()
{
    check(LookupControlParameterId("$CONTROL_PAR_VALUE") == 12, "control parameter by name");
    check(LookupInstrumentElementId("$inst_icon_id") == 16385, "instrument element by name");
}

} // namespace

int main()
{
    checkGlobals();
    const void* before = &ControlParameterIdTable();
    BuildProcessGlobals();
    BuildProcessGlobals();
    check(&ControlParameterIdTable() == before, "one table for the whole run");
    checkGlobals();
    return failures == 0 ? 0 : 1;
}
