/*
 * Carries sound information between a record and the container's form, in both directions through
 * a SoundInfoBuilder. The bank names are set apart from the general copy, as they depend on the
 * library id.
 */
#include "formats/files/SoundInfoFill.h"

#include "formats/files/BLibraryInfo.h"
#include "tslibs/ovsound/SoundInfo.h"
#include "tslibs/soundconverter/SoundInfoBuilder.h"

namespace SER {

int32_t FillSoundInfo(int32_t codedLibraryId, const SoundInfoRecord& record, OV::SOUND::SoundInfo& target)
{
    SoundInfoBuilder builder;
    const bool copied = builder.FillFrom(record);
    // Has to come after FillFrom and before the entries are set, so that the chain holds nothing
    // but the names chosen below.
    builder.ClearBankChain();
    if (codedLibraryId == 0) {
        builder.SetBankChainEntry(0, kOwnLibraryName);
        if (!record.name.empty()) builder.SetBankChainEntry(1, record.name);
    } else if (const BLibraryInfo* library = BLibraryInfo::Find(uint32_t(codedLibraryId), 0)) {
        // Byte-wise prefix test: case-sensitive, and "Tessaro" alone keeps its name.
        static const std::string ownPrefix = std::string(kOwnLibraryName) + " ";
        const std::string& libraryName = library->GetName();
        const std::string first = libraryName.compare(0, ownPrefix.size(), ownPrefix) == 0 ? kOwnLibraryName : libraryName;
        builder.SetBankChainEntry(0, first);
        // A record named like the library is not listed twice. Library "Tessaro Strings" with
        // record "Pads" gives "Tessaro", "Pads".
        if (!record.name.empty() && record.name != first) builder.SetBankChainEntry(1, record.name);
    } else if (!record.name.empty()) {
        builder.SetBankChainEntry(0, record.name);
    }
    builder.SetFilled();
    builder.CopyTo(target);
    return copied ? 1 : 0;
}

bool FillDatabaseRecord(int32_t codedLibraryId, const OV::SOUND::SoundInfo& source, SoundInfoRecord& record)
{
    SoundInfoBuilder builder;
    builder.FillFrom(source);
    const bool copied = builder.CopyTo(record);
    const std::string& bank = codedLibraryId != 0 ? builder.GetLibraryName() : builder.GetBankChainEntry(1);
    // Set after CopyTo, so the chosen name replaces the bank copied with the rest.
    if (!bank.empty()) record.setBank(bank);
    return copied;
}

} // namespace SER
