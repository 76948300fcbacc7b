#pragma once
// The application's sound-information record is the attribute database's
// record of a sound; its document form is the "soundinfo" document.

#include "tslibs/soundconverter/SoundInfo.h"

using SoundInfoRecord = OV::SND::SoundInfo;
