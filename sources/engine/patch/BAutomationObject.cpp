#include "engine/patch/BAutomationObject.h"

#include "formats/serialization/BSerError.h"
#include "gp/Stream.h"

#include <chrono>

int64_t BAutomationObject::NowTicks()
{
    using Ticks = std::chrono::duration<int64_t, std::ratio<1, kTicksPerSecond>>;
    return std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch()).count();
}

BAutomationObject::BAutomationObject() : timeStamp(NowTicks() - kTicksPerSecond) {}

int32_t BAutomationObject::ToggleModeFor(int32_t parameterId)
{
    return parameterId == 20 || parameterId == 326 || parameterId == 431 ? 2 : 0;
}

void BAutomationObject::OnAfterRead(uint16_t version, PatchStreamContext* context)
{
    toggleMode = ToggleModeFor(parameterId);
}

void BAutomationObject::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    if (version != kOldestVersion && version != kVersion) throw SER::BUnknownVersion();
    throw SER::BStreamBadRead();
}

void BAutomationObject::Write(OV::GP::Stream& stream, PatchStreamContext* context)
{
    if (!IsStorableKind(kind)) throw SER::BWrongValue();
    throw SER::BStreamBadWrite();
}
