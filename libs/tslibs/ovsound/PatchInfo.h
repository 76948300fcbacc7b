#pragma once
// The engine-side sound information: attributes parsed into a type tree, modes
// and the patch kind, with typed colour, tempo and writer versions. Banks,
// programs, snapshots and sound-info items hold one; the container stores its
// flat form, OV::SOUND::SoundInfo.

#include "gp/Version.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

struct PatchInfo {
    // sub-type -> detail texts
    using SubTypes = std::map<std::string, std::set<std::string>>;

    // Each creates what is missing and keeps what is there.
    void addType(const std::string& type);
    void addSubType(const std::string& type, const std::string& subType);
    void addTypeDetail(const std::string& type, const std::string& subType, const std::string& detail);

    bool operator==(const PatchInfo&) const = default;

    std::string name;
    std::string author;
    std::string vendor;
    std::string comment;
    std::vector<std::string> bankPath; // outermost first
    // Attribute texts that did not parse; written back unchanged.
    std::set<std::string> rawAttributes;
    std::map<std::string, SubTypes> types;
    std::set<std::string> modes;
    std::map<std::string, std::string> userProperties;
    // Properties with keys this record does not understand; written back unchanged.
    std::map<std::string, std::string> unparsedProperties;
    uint32_t deviceTypeFlags = 0;
    int32_t appType = 0; // patch kind, 5 to 9 named
    float tempo = 0.0f;
    int32_t color = 0;
    int32_t spare = 0; // travels with the record only
    uint64_t visibility = 0;
    OV::GP::Version lastWriterVersion;
    OV::GP::Version highestWriterVersion;
    std::string icon;
    uint32_t majorVersion = 1;
    uint32_t minorVersion = 0;
    int32_t deviceType = 0;
    int32_t numInputs = -1; // -1: not given
    int32_t numOutputs = -1;
    uint32_t tempoTenths = 0; // tempo x 10, rounded
    uint32_t cpuUsage = 0;
    uint32_t memoryUsage = 0;
    uint32_t loadTime = 0;
};
