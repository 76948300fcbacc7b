#pragma once
// What a snapshot file says about the instrument it belongs to: the
// instrument file, its library and its name, read without the snapshot
// itself so that the instrument can be loaded first.

#include "formats/files/BPath.h"
#include "formats/serialization/BSerializable.h"

#include <cstdint>
#include <string>

class BSnapshotMetaData : public SER::BSerializable {
public:
    static constexpr uint16_t kChunkId = 81;
    static constexpr uint16_t kVersion = 1;
    // Stored for instruments of no library, and for the factory library.
    static constexpr const char* kOwnLibraryName = "Tessaro";
    static constexpr const char* kFactoryLibraryName = "Tessaro Factory Library";

    uint16_t GetChunkId() const override { return kChunkId; }
    uint16_t GetVersion() const override { return kVersion; }
    bool IsStructured() const override { return false; }

    // The instrument path goes through the context's file-reference table in
    // the context's path mode (-1 for an empty path, also without context;
    // a path without context throws SER::BWrongValue).
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;
    // Version 1 only. An index beyond the context's table throws SER::BWrongValue.
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;

    // The library name as a snapshot stores it.
    static std::string StoredLibraryName(const std::string& libraryName);

    BPath instrumentPath;
    std::string libraryName;
    std::string instrumentName;
};
