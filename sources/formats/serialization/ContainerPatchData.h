#pragma once
// The sound-container half of the patch readers and of patch completion: the
// newer generation opened from a container file, and a written container's
// header completed and copied into its header item. The readers themselves and
// the older generation are in formats/files/BinPatchData.h.

#include "formats/files/BinPatchData.h"
#include "formats/serialization/BOVSRepository.h"

#include <array>

class BEngine;
class BPath;

namespace SER {

// The newer generation over a container file: the repository is read whole,
// the header item checked against the preset-chunk data, and the data taken as
// the chunk stream.
class Ts43ContainerPatchData : public Ts43BinPatchData {
public:
    // Fills `soundInfo`, when given, from the container's sound information.
    Ts43ContainerPatchData(BEngine* engine, const BPath& path, OV::SOUND::SoundInfo* soundInfo);
    Ts43ContainerPatchData(BEngine* engine, const OV::GP::FilePath& path, OV::SOUND::SoundInfo* soundInfo);
    // Over a container read elsewhere (a host's state); it must outlive the reader.
    Ts43ContainerPatchData(BEngine* engine, const BOVSRepository& repository, OV::SOUND::SoundInfo* soundInfo);

    // The patch item's controller pages (an OV::SOUND::ControllerAssignmentList), or null.
    const void* GetControllerPages() const override { return GetControllerAssignments(); }
    const OV::SOUND::ControllerAssignmentList* GetControllerAssignments() const;
    const uint8_t* GetIdentifier() const override { return hasIdentifier_ ? identifier_.data() : nullptr; }
    BOVSRepository& GetRepository() { return repository_; }

private:
    void OpenContainer(const OV::GP::FilePath& path, OV::SOUND::SoundInfo* soundInfo);
    void OpenRepository(OV::SOUND::SoundInfo* soundInfo);

    BEngine* engine_ = nullptr;
    BOVSRepository repository_;
    // The container read: the own one, or the caller's.
    const BOVSRepository* source_ = &repository_;
    std::array<uint8_t, 16> identifier_{};
    bool hasIdentifier_ = false;
};

// Checks a container that describes a patch: its preset item, its header item
// (format, digest, the CRC-32 of the preset-chunk data, the version needed).
// kStatusNoItem without them, kStatusMalformed when the header does not check,
// else kStatusOk; `header`, when given, gets the checked header.
OV::SOUND::Status ValidatePatchRepository(const BOVSRepository& repository, BinPatchHeader* header = nullptr);

// Completes the header of a patch written into the container: required
// version, CRC-32 of the preset-chunk data, digest; then copies the header into
// the container's header item and the sound information, when given, into its
// sound-information item. False when the container has no header item.
bool CompleteContainerHeader(BEngine* engine, BOVSRepository& repository, BinPatchHeader& header,
                             const OV::SOUND::SoundInfo* soundInfo);

} // namespace SER
