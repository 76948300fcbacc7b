#pragma once
// An instrument's snapshot binding: the sound-shaping state of one instrument
// saved and loaded without its zones and samples, and what the snapshot file
// last loaded or saved said about itself.

#include "formats/files/BPath.h"
#include "formats/serialization/BSerializable.h"
#include "tslibs/ovsound/ControllerAssignmentList.h"
#include "tslibs/ovsound/SoundInfo.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class BProgram;

class BSnapshot : public SER::BSerializable {
public:
    static constexpr uint16_t kChunkId = 79;
    static constexpr uint16_t kVersion = 2;
    static constexpr uint16_t kOldestVersion = 1;
    static constexpr uint16_t kGroupListChunkId = 51;
    static constexpr int32_t kSavedValueLists = 5;

    using Identifier = std::array<uint8_t, 16>;

    // Bound to the instrument (null for a free-standing snapshot).
    explicit BSnapshot(BProgram* owner);
    BSnapshot(const BSnapshot&) = delete;
    BSnapshot& operator=(const BSnapshot&) = delete;
    ~BSnapshot() override = default;

    uint16_t GetChunkId() const override { return kChunkId; }
    uint16_t GetVersion() const override { return kVersion; }
    bool IsStructured() const override { return false; }

    // The running scripts of the stored slots put their persistent values
    // (but those kept with the instrument only) into their slots' lists.
    void OnBeforeWrite(PatchStreamContext* context) override;
    // Empties the lists of the stored slots whose script runs.
    void OnBeforeRead(PatchStreamContext* context) override;
    // Brings the instrument's modulation and effect instances in line with
    // what was read.
    void OnAfterRead(uint16_t version, PatchStreamContext* context) override;

    // Versions 1 and 2; a snapshot without instrument reads nothing. The
    // values go into the instrument as they are read, so a read that fails
    // part-way leaves the part read; version 1 leaves the master chain.
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    // Throws SER::BWrongValue without instrument.
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;

    // The group list chunk. Records of groups the instrument no longer has
    // are read and dropped; groups beyond the stored count keep their settings.
    void ReadGroupSnapshots(OV::GP::Stream& stream, PatchStreamContext* context);
    void WriteGroupSnapshots(OV::GP::Stream& stream, PatchStreamContext* context);

    // Where the instrument's snapshots live: "Snapshots" in its library's
    // folder, then its snapshot folder setting or its name (empty without a
    // library); and in the user-content folder below the library and the
    // instrument name.
    BPath GetFactoryFolder() const;
    BPath GetUserFolder() const;
    // Where the instrument's snapshots are listed and saved: the library's
    // folder for an instrument of a packed library, else the user folder.
    // False, out empty, when there is none (a packed library moved away, no
    // user-content folder).
    bool GetSnapshotFolder(BPath& out) const;
    // The name of the instrument's library, "Tessaro" for none.
    std::string GetLibraryName() const;

    BProgram* GetOwner() const { return owner_; }
    const std::string& GetName() const { return name_; }
    // Also the instrument's current-snapshot name.
    void SetName(const std::string& name);
    bool HasIdentifier() const { return identifier_ != nullptr; }
    const Identifier* GetIdentifier() const { return identifier_.get(); }
    void SetIdentifier(const Identifier& identifier) { identifier_ = std::make_unique<Identifier>(identifier); }
    void ClearIdentifier() { identifier_.reset(); }

    // Snapshots constructed in this process so far.
    static int64_t GetConstructedCount();

    // Members in this order so that they go as a snapshot goes: path, name,
    // identifier, pages, sound information.
    OV::SOUND::SoundInfo soundInfo;
    // Set by a load: soundInfo is the snapshot file's, and a save keeps it.
    uint8_t hasSoundInfo = 0;
    OV::SOUND::ControllerAssignmentList controllerPages;

private:
    std::unique_ptr<Identifier> identifier_;
    BProgram* owner_;
    std::string name_;

public:
    BPath path;
    // Set by the instrument's script: 1 keeps its scripts running through a
    // load and hands them the values, 0 initialises them again.
    int32_t scriptSnapshotType = 0;
};
