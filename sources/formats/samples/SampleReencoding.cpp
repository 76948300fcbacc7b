#include "formats/samples/SampleReencoding.h"

#include "formats/files/BAppSettings.h"
#include "formats/files/BPath.h"

#include <string>

bool NeedsSampleReencoding(const BPath& samplePath, bool plainOnly, bool compress)
{
    const std::string ext = samplePath.GetExtensionUpper();
    if (ext == "SD2") return true;
    const bool wavOrAiff = ext == "WAV" || ext == "AIF" || ext == "AIFF";
    const bool compressed = ext == "QCW";
    if (BAppSettings::Get().reWriteWAV && !wavOrAiff) return true;
    if (plainOnly && !wavOrAiff && !compressed) return true;
    return compress != compressed;
}
