#pragma once
// What the system script generator reads of an instrument.

#include "script/SystemScriptGenerator.h"

class BProgram;

// The instrument's settings and, in index order, its groups' release-trigger,
// beat-machine and start-criteria settings.
SystemScriptSettings ReadSystemScriptSettings(const BProgram& program);
