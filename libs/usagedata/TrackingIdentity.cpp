/*
 * Works out who and what machine an event comes from. computeDistinctId reads or creates a stored
 * identifier and hashes it; collectSystemProperties files the hash with version, hardware and disk
 * facts in the queue's property tables, from which QueueState::enqueue merges them into each
 * event. The facts are taken once, when collectSystemProperties runs; only the time is a provider,
 * asked again at each enqueue.
 */
#include "usagedata/TrackingIdentity.h"

#include "gp/Digest.h"
#include "gp/SystemInfo.h"
#include "gp/VolumeList.h"
#include "platform/MachineFacts.h"
#include "usagedata/TrackingClient.h"
#include "usagedata/TrackingSettings.h"
#include "usagedata/UsageVocabulary.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <chrono>
#include <random>

namespace ov::zelk {

std::string newIdentifierText()
{
    return boost::uuids::to_string(boost::uuids::random_generator()());
}

std::string loadSharedIdentifier(const std::string& name)
{
    std::string identifier = readSettingText(vocabulary::kSharedArea, name.c_str());
    if (!identifier.empty())
        return identifier;
    // Outside a started client applicationKey() is the shared area itself, and this second look
    // finds nothing new.
    identifier = readSettingText(applicationKey(), name.c_str());
    if (identifier.empty())
        identifier = newIdentifierText();
    // An identifier that cannot be stored is not handed out, not even one found under the
    // application key, since it would not be shared. The empty result sends computeDistinctId to
    // its random fallback.
    if (!writeSettingText(vocabulary::kSharedArea, name.c_str(), identifier))
        return {};
    return identifier;
}

// Only A to Z are lowered, independent of the locale, so "AB-1" and "ab-1" give the same hash. The
// salt goes in front of the id as it stands; changing either step changes every distinct id.
std::string hashDistinctId(const std::string& id)
{
    std::string lowered = id;
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return "UID" + OV::GP::digestHexOfText(kDistinctIdSalt + lowered, OV::GP::kDigestSHA256);
}

// A "random" identity is stored nowhere, so the next call returns a different one; a "machine"
// identity stays the same as long as the stored value does.
DistinctIdentity computeDistinctId()
{
    std::string id = loadSharedIdentifier(vocabulary::kDistinctIdSetting);
    std::string hashing = "machine";
    if (id.empty()) {
        id = newIdentifierText();
        hashing = "random";
    }
    return {hashing, hashDistinctId(id)};
}

void QueueState::collectSystemProperties(const AppVersion& version, unsigned flavour)
{
    setComputedProperty(vocabulary::kTime, [](uint64_t) {
        return Value(int64_t(std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count()));
    });
    const DistinctIdentity identity = computeDistinctId();
    setProperty(vocabulary::kHashing, identity.hashing);
    setProperty(vocabulary::kDistinctId, identity.distinctId);
    // The 32-bit random number is widened to int64_t and so never negative here. payloadSessionId
    // folds it back to 32 signed bits, where 4294967295 reads as -1.
    setProperty(vocabulary::kSessionId, int64_t(std::random_device()()));
    setProperty("ZELK version", "1.3.4");
    setProperty("ZELK machine id", loadSharedIdentifier(vocabulary::kMachineIdSetting));
    setProperty("App name", vocabulary::kAppNameValue);
    setProperty("App version major", int64_t(version.major));
    setProperty("App version minor", int64_t(version.minor));
    setProperty("App version micro", int64_t(version.micro));
    setProperty("App version build", int64_t(version.build));
    // The bound check keeps a flavour number beyond the table from indexing past its end; it is
    // sent as an empty text.
    setProperty(vocabulary::kAppFlavour,
                flavour < vocabulary::kFlavours.size() ? vocabulary::kFlavours[flavour] : "");
    setProperty("OS name", vocabulary::kOSNameValue);
    const platform::KernelVersion& kernel = OV::GP::getOSVersion();
    setProperty("OS version major", int64_t(kernel.major));
    setProperty("OS version minor", int64_t(kernel.minor));
    setProperty("OS version micro", int64_t(0));
    setProperty("OS version build", int64_t(0));
    setProperty("Device type", OV::GP::formFactorName(OV::GP::getFormFactor()));
    setProperty("Model identifier", OV::GP::getComputerModel());
    setProperty("OS architecture", OV::GP::architectureName(OV::GP::architectureCode()));
    setProperty("App architecture", OV::GP::architectureName(OV::GP::architectureCode()));
    const platform::ProcessorTopology& topology = OV::GP::getProcessorTopology();
    setProperty("CPU name", OV::GP::systemInfo().cpu.name);
    setProperty("CPU speed (MHz)", int64_t(topology.maxClockMHz));
    setProperty("CPU packs", int64_t(topology.packages));
    setProperty("CPU physical cores", int64_t(topology.cores));
    setProperty("CPU logical cores", int64_t(topology.logicalProcessors));
    // Shifting by 20 divides bytes by 1048576: 17179869184 becomes 16384.
    setProperty("RAM size (MiB)", int64_t(OV::GP::getInstalledMemory() >> 20));
    // Both lists grow in the same pass, so entry i of the names and entry i of the memory sizes
    // describe one adapter.
    ValueVector gpuNames;
    ValueVector gpuMemory;
    for (const platform::GraphicsAdapter& adapter : OV::GP::getGraphicsAdapters()) {
        gpuNames.emplace_back(adapter.name);
        gpuMemory.emplace_back(int64_t(adapter.videoMemoryBytes / 1048576));
    }
    // Must be read before the next line moves gpuNames away.
    setProperty("GPU count", int64_t(gpuNames.size()));
    setProperty("GPU names", std::move(gpuNames));
    setProperty("GPU memory sizes (MiB)", std::move(gpuMemory));
    // Not probed: the probe loads and unloads the GL driver, which keeps
    // allocations past its unloading, at every start; 0 stands for no context.
    setProperty("OpenGL version major", int64_t(0));
    setProperty("OpenGL version minor", int64_t(0));
    uint64_t disks = 0;
    uint64_t freeKiB = 0;
    uint64_t totalKiB = 0;
    // Only fixed volumes count; one that cannot be read is skipped, so the disk count can be lower
    // than the volume count.
    for (uint32_t index = 0; index < OV::GP::getVolumeCount(); ++index) {
        OV::GP::VolumeRecord volume;
        if (!OV::GP::getVolume(index, volume) || volume.kind != platform::kVolumeFixed)
            continue;
        ++disks;
        freeKiB += OV::GP::getVolumeFreeKiB(volume);
        totalKiB += OV::GP::getVolumeSizeKiB(volume);
    }
    setProperty("Disk count", int64_t(disks));
    // KiB over 1048576 is GiB; dividing as double keeps the fraction, so 524288 KiB gives 0.5.
    setProperty("Disk free (GiB)", double(freeKiB) / 1048576.0);
    setProperty("Disk total (GiB)", double(totalKiB) / 1048576.0);
}

} // namespace ov::zelk
