#pragma once
// What one load or save carries beside the bytes of its objects. So far: the
// writer's open chunks and the optional progress and abort channel.

#include "formats/serialization/ChunkWriter.h"

#include <cstdint>
#include <memory>

namespace SER {
class ProgressGlue;
class ProgressObserver;
class UserAbortRequest;
} // namespace SER

class PatchStreamContext {
public:
    PatchStreamContext();
    PatchStreamContext(const PatchStreamContext&) = delete;
    PatchStreamContext& operator=(const PatchStreamContext&) = delete;
    virtual ~PatchStreamContext();

    SER::ChunkWriter& GetChunkWriter() { return chunkWriter_; }

    // Either may be null. The context does not own these.
    void SetProgress(SER::ProgressObserver* observer, SER::UserAbortRequest* abortRequest);
    // The context owns the glue and reports through both of its parts.
    void AdoptProgressGlue(std::unique_ptr<SER::ProgressGlue> glue);
    SER::ProgressObserver* GetProgressObserver() const { return observer_; }
    SER::UserAbortRequest* GetAbortRequest() const { return abortRequest_; }

    // Progress of a large object's reader; each does nothing without an observer.
    void ProgressBegin(const char* label, int32_t total);
    void ProgressBeginPart(const char* label, int32_t total);
    void ProgressStepMain();
    // Steps the part counter, then throws SER::BUserAbort when a stop was asked for.
    void ProgressStepPart();
    // Throws SER::BUserAbort when the abort request says so.
    void CheckAbort();

private:
    SER::ChunkWriter chunkWriter_;
    std::unique_ptr<SER::ProgressGlue> ownedGlue_;
    SER::ProgressObserver* observer_ = nullptr;
    SER::UserAbortRequest* abortRequest_ = nullptr;
};
