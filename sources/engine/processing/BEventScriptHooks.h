#pragma once
// What the event stage asks of the scripts' host once per sub-block or per
// event: the waits to schedule, resume and age, and the notes scripts played
// to follow a released one. The script bridge implements it. Audio thread.

#include <cstdint>

struct BEngineEvent;

class BEventScriptHooks {
public:
    // Due records of the sub-block resume in time order; at its end the rest
    // age by the sub-block.
    virtual void ScheduleScriptWaits(int32_t frames) = 0;
    // Resumes the earliest record due before `limit`; false when none was due.
    virtual bool ResumeNextScriptWait(int64_t limit) = 0;
    virtual void AgeScriptWaits(int32_t frames) = 0;
    virtual bool HasPendingWaits() const = 0;
    // No wait and no timed parameter write pending: a sub-block finds
    // nothing to schedule, resume or age.
    virtual bool HasNothingScheduled() const = 0;
    // A note released: the notes scripts played to follow it end with it.
    virtual void ReleaseFollowingNotes(const BEngineEvent& record, int32_t time) = 0;

protected:
    ~BEventScriptHooks() = default;
};
