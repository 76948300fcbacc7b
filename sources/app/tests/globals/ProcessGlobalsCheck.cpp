// The process-wide tables as the first line of main sees them, before the
// program builds anything: each answers with its value through its own
// subsystem, whatever order the linker put the files in. Then the program's
// start list runs, and the same tables still answer the same. Exit releases
// them under the sanitizers' leak check.

#include "app/ProcessGlobals.h"
#include "dsp/Spirale.h"
#include "dsp/structure/factories/ModuleClasses.h"
#include "engine/patch/ProgramQueries.h"
#include "gp/FeatureSwitches.h"
#include "gp/LocalTime.h"
#include "productregistry/ProductRegistryNames.h"
#include "scrivointegration/ScriptSlotExchange.h"
#include "script/ControlParameterNames.h"
#include "tagging/HarmonicTemplate.h"
#include "tslibs/attributedb/ColumnProperties.h"
#include "tslibs/ovsound/LibraryItems.h"
#include "tslibs/ovsound/SoundInfo.h"
#include "tslibs/soundconverter/ContentVocabulary.h"
#include "usagedata/TrackingConfiguration.h"
#include "usagedata/TrackingSettings.h"
#include "vux/core/src/AppCursors.h"

#include <cmath>

#include <cstdio>
#include <string>

namespace {

// Counts the failed checks of both passes of checkGlobals; main turns any count above zero into
// exit status 1.
int failures = 0;

// Prints and counts a failure but never stops, so one run reports each wrong table. The text does
// not tell the passes apart: a table wrong in both is printed twice.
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
    // The lookup heeds case: ".MID" is known and ".mid" is not.
    check(!OV::DB::isKnownContentType(".mid") && OV::DB::isKnownContentType(".MID"), "content types");
    const OV::SD::ModuleFactory* bus = OV::SD::findModuleFactory(0x7FFF0005);
    // The null test stands first, so a missing factory is reported and not dereferenced. The
    // factory must be found while its type name is still null, and in the second pass too, so the
    // start list may not initialise it.
    check(bus != nullptr && bus->getTypeName() == nullptr && !bus->initialised() && OV::SD::moduleFactories().size() == 90,
          "structure factories, none initialised");
    check(OV::DB::Columns::kValueBytes == OV::DB::ColumnProperty{"Value", 'B'}, "column properties");
    check(ProgramQueries::GetGroupName(nullptr, 0).empty(), "missing group");
    // Compared within 1e-6, as a float result may differ in its last bits.
    check(std::fabs(ov::fxweave::dsp::Spirale::tangentKneeSlope() - 1.5257571f) < 1e-6f, "tangent slope");
    check(OV::SOUND::RepositoryRoot::kLibraryVersion == 1077262 && OV::SOUND::contentKindNames().size() == 4,
          "sound container version and kinds");
    check(GetCursorForKind(0) == kNoCursor && GetCursorForKind(16) == kNoCursor && GetCursorForKind(1) == 0,
          "cursor kinds");
    check(ov::zelk::defaultConfiguration().serviceUrl == "nothing" && ov::zelk::applicationKey() == "Shared",
          "usage client");
    check(OV::VT3::contentKindNames().size() == 8 && OV::VT3::hostModeOfName("engine") == 2, "product registry");
    check(OV::GP::timeFromUnixSeconds(0) == OV::GP::unixEpoch() && !OV::GP::isHiddenFeatureOn(0),
          "library epoch and hidden features");
    check(ov::tagging::frameHop == 5513 && ov::tagging::harmonicTemplate().size() == 106, "tagging constants");
    check(OV::scriptProtectedPlaceholder == "PASSWORD PROTECTED", "protected script placeholder");
}

} // namespace

int main()
{
    // Has to come before BuildProcessGlobals, or a table that works only once the list has run
    // would pass unnoticed.
    checkGlobals();
    // A list that built this table anew elsewhere would show as a changed address.
    const void* before = &ControlParameterIdTable();
    BuildProcessGlobals();
    // The repeated call checks that a second run of the list leaves the tables intact.
    BuildProcessGlobals();
    check(&ControlParameterIdTable() == before, "one table for the whole run");
    checkGlobals();
    return failures == 0 ? 0 : 1;
}
