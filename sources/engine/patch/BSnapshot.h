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

    using Identifier = std::array<uint8_t, 16>;

    // Bound to the instrument (null for a free-standing snapshot).
    explicit BSnapshot(BProgram* owner);
    BSnapshot(const BSnapshot&) = delete;
    BSnapshot& operator=(const BSnapshot&) = delete;
    ~BSnapshot() override = default;

    uint16_t GetChunkId() const override { return kChunkId; }
    uint16_t GetVersion() const override { return kVersion; }
    bool IsStructured() const override { return false; }

    // Versions 1 and 2. A snapshot without instrument reads nothing. The body
    // is the instrument's groups, chains, buses and script values as chunk
    // records: until the chunk layer and those parts of the instrument exist it
    // is refused rather than half read or written.
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;

    BProgram* GetOwner() const { return owner_; }
    const std::string& GetName() const { return name_; }
    void SetName(const std::string& name) { name_ = name; }
    bool HasIdentifier() const { return identifier_ != nullptr; }
    const Identifier* GetIdentifier() const { return identifier_.get(); }
    void SetIdentifier(const Identifier& identifier) { identifier_ = std::make_unique<Identifier>(identifier); }
    void ClearIdentifier() { identifier_.reset(); }

    // Snapshots constructed in this process so far.
    static int64_t GetConstructedCount();

    // Members in this order so that they go as a snapshot goes: path, name,
    // identifier, pages, sound information.
    OV::SOUND::SoundInfo soundInfo;
    uint8_t flag = 0;
    OV::SOUND::ControllerAssignmentList controllerPages;

private:
    std::unique_ptr<Identifier> identifier_;
    BProgram* owner_;
    std::string name_;

public:
    BPath path;
    int32_t value = 0;
};
