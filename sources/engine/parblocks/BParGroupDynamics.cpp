#include "engine/parblocks/BParGroupDynamics.h"

#include "formats/serialization/SerializeFields.h"
#include "gp/Stream.h"

#include <algorithm>
#include <iterator>

void BParGroupDynamics::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext*)
{
    if (!ReadsVersion(version))
        throw SER::BUnknownVersion();
    float in[kValueCount];
    for (float& value : in)
        value = stream.readFloat();
    SER::CheckRead(stream);
    std::copy(std::begin(in), std::end(in), std::begin(values));
    revision = version;
}

void BParGroupDynamics::Write(OV::GP::Stream& stream, PatchStreamContext*)
{
    for (float value : values)
        stream.writeFloat(value);
    SER::CheckWrite(stream);
}
