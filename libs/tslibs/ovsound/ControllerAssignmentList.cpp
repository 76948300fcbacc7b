/*
 * Stores controller pages as one nested record and reads them back. The version and count of the
 * list come first, then each page with its parameters, and both directions must keep the same
 * field order. Reading separates two kinds of failure: a wrong page or parameter version costs
 * only that page, while a stream that ends early stops the read.
 */
#include "tslibs/ovsound/ControllerAssignmentList.h"

#include "tslibs/ovsound/Item.h"

namespace OV::SOUND {

bool ControllerAssignmentList::write(GP::Stream& stream) const
{
    stream.writeUInt32(1);
    stream.writeUInt32(uint32_t(pages.size()));
    for (const Page& page : pages) {
        stream.writeUInt32(1);
        stream.writeUInt32(uint32_t(page.parameters.size()));
        stream.writeWString(page.name);
        for (const Parameter& parameter : page.parameters) {
            stream.writeUInt32(1);
            stream.writeWString(parameter.name);
            stream.writeFloat(parameter.first);
            stream.writeFloat(parameter.second);
            stream.writeUInt32(parameter.third);
            stream.writeUInt32(parameter.fourth);
        }
    }
    return true;
}

uint32_t ControllerAssignmentList::read(GP::Stream& stream)
{
    // Old pages go first, so a failed read never leaves them mixed with new ones.
    pages.clear();
    if (stream.readUInt32() != 1) return kStatusMalformed;
    // The product is taken in 64 bits: 357913942 pages times 12 would wrap to 8 in 32 bits and
    // pass the check.
    const uint32_t pageCount = stream.readUInt32();
    // Counts are held against the bytes that remain before anything is sized from them.
    if (!stream.isGood() || uint64_t(pageCount) * 12 > Item::remainingBytesOf(stream)) return kStatusMalformed;
    uint32_t status = kStatusOk;
    for (uint32_t p = 0; p < pageCount; ++p) {
        Page page;
        const uint32_t pageVersion = stream.readUInt32();
        const uint32_t count = stream.readUInt32();
        page.name = stream.readWString();
        if (!stream.isGood() || uint64_t(count) * 24 > Item::remainingBytesOf(stream)) return kStatusMalformed;
        bool good = pageVersion == 1;
        page.parameters.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            Parameter parameter;
            // The read stands before the && on purpose: with good first, an earlier bad version
            // would skip these four bytes and shift every later field.
            good = stream.readUInt32() == 1 && good;
            parameter.name = stream.readWString();
            parameter.first = stream.readFloat();
            parameter.second = stream.readFloat();
            parameter.third = stream.readUInt32();
            parameter.fourth = stream.readUInt32();
            if (!stream.isGood()) return kStatusMalformed;
            page.parameters.push_back(std::move(parameter));
        }
        // With three pages and a wrong version in the second, the first and third are kept and the
        // status is still kStatusMalformed.
        if (good)
            pages.push_back(std::move(page));
        else
            status = kStatusMalformed;
    }
    return status;
}

} // namespace OV::SOUND
