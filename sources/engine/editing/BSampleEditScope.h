#pragma once
// One destructive edit of a zone's sample: opening reads the sample file whole
// into a writable copy, with the file's loops, and chooses the name the edit
// will become; closing writes the copy there (the name appears only with the
// whole file), moves the zone's and the file's loops by the edit's frame
// shifts, points the zone at the new file and records the version in its
// history. A scope that could not open changes nothing.

#include "engine/patch/BLoop.h"
#include "formats/files/BPath.h"

#include <cstdint>
#include <memory>
#include <vector>

class BSample;
class BZoneEditor;
struct BEditContext;

class BSampleEditScope {
public:
    // The editor makes the version the zone plays.
    BSampleEditScope(const BEditContext& context, BZoneEditor& editor, int32_t programIndex, int32_t zoneIndex);
    BSampleEditScope(const BSampleEditScope&) = delete;
    BSampleEditScope& operator=(const BSampleEditScope&) = delete;
    // Closes a scope still open.
    ~BSampleEditScope();

    bool IsOpen() const { return copy_ != nullptr && !closed_; }
    // The writable copy; null when the scope did not open.
    BSample* GetCopy() const { return IsOpen() ? copy_.get() : nullptr; }
    // 0 records no version.
    void SetKind(int32_t kind) { kind_ = kind; }
    // Shift 0 or 1: frames inserted (count > 0) before or removed (count < 0)
    // from `position`.
    void SetShift(int32_t index, int32_t position, int32_t count);
    // Ends the scope without a change.
    void Abandon();
    // True when the zone now plays the edited file; on failure the zone is as
    // it was and the user is told.
    bool Close();

    // "Could not perform editing. Write protected?"
    static void ShowEditFailed();
    // The same, unless the user already declined the editable copy or was
    // told it could not be written.
    void ShowFailure() const
    {
        if (!told_)
            ShowEditFailed();
    }
    // The first free numbered name beside `original` ("name-[1].wav", ...):
    // not there, nor being written, ending in "wav".
    static BPath MakeEditedPath(const BPath& original);

private:
    const BEditContext& context_;
    BZoneEditor& editor_;
    int32_t programIndex_;
    int32_t zoneIndex_;
    std::unique_ptr<BSample> copy_;
    // What the file says of its loops, carried into the version.
    BLoopArray fileLoops_;
    // Its slice, tempo and other chunks, carried into the version unchanged.
    std::vector<uint8_t> keptChunks_;
    BPath target_;
    int32_t kind_ = 0;
    int32_t shifts_[2][2] = {};
    bool closed_ = false;
    bool told_ = false;
};
