#include "app/ProcessGlobals.h"

#include "dsp/Spirale.h"
#include "dsp/structure/factories/ModuleClasses.h"
#include "gp/LocalTime.h"
#include "script/ControlParameterNames.h"
#include "tagging/HarmonicTemplate.h"
#include "tslibs/ovsound/SoundInfo.h"

void BuildProcessGlobals()
{
    // Lowest layer first: a table built later may read one built earlier.
    OV::GP::unixEpoch();
    ov::fxweave::dsp::Spirale::tangentKneeSlope();
    OV::SD::moduleFactories();
    ov::tagging::harmonicTemplate();
    OV::SOUND::contentKindNames();
    ControlParameterIdTable();
    InstrumentElementIdTable();
}
