#pragma once
// The two thin wrappers through which every time-stretch kit call of the duvu
// duzavud evu passes. A wrapper holds at most one kit instance; without one
// each operation answers its fixed value.

#include "platform/TimeStretcher.h"

#include <cstdint>
#include <memory>

class BTM3ElastiqueBaseWrapper {
public:
    // The most frames one call writes to its output buffers.
    static constexpr int32_t kMaxOutputFrames = platform::TimeStretcher::kOutputBlockFrames;

    virtual ~BTM3ElastiqueBaseWrapper();

    // Makes the instance (editing thread only: the kit allocates here and
    // nowhere else); 0 on success. The bytes it took are added to the
    // process-wide kit byte counter.
    virtual int32_t CreateInstance(int32_t channels, float sampleRate);
    // -1 without an instance.
    virtual int32_t DestroyInstance();
    virtual int32_t ProcessBlock(const float* const* input, int32_t frames, float* const* output);
    virtual int32_t GetPrimingFrames();
    virtual int32_t ProcessBlockFlagged(const float* const* input, int32_t frames, float* const* output,
                                        int32_t flag);
    virtual int32_t RunProcessStep();
    virtual int32_t SubmitInput(const float* const* input, int32_t frames);
    virtual int32_t FetchOutput(float* const* output);
    virtual int32_t GetProcessStepCount();
    virtual int32_t GetFirstInputFramesNeeded();
    virtual int32_t GetInputFramesNeeded();
    virtual int32_t GetMaxInputFrames(float minFactor, float maxFactor);
    // `stretch` in: requested, out: granted.
    virtual int32_t SetStretchAndPitch(float* stretch, float pitch, int32_t flag);
    virtual void ResetKit();
    virtual double GetInputPosition();
    virtual int32_t FetchRemainingOutput(float* const* output);
    // Pro kit only; the efficient wrapper answers 0.
    virtual int32_t SetFormantFactors(float envelope, float shift) { return 0; }
    virtual int32_t SetKitEnvelopeOrder(int32_t order) { return 0; }
    bool HasInstance() const { return instance_ != nullptr; }
    // An instance of this wrapper's kind for another rate, made beside the
    // one in use (editing thread: it allocates); null when it cannot be made.
    std::unique_ptr<platform::TimeStretcher> MakeInstance(int32_t channels, float sampleRate) const;
    // Puts `instance` in use and hands back the one it replaces; no
    // allocation, so the audio thread may do it between two blocks.
    void ExchangeInstance(std::unique_ptr<platform::TimeStretcher>& instance) { instance_.swap(instance); }

    // The process-wide count of bytes kit instances took at creation; the
    // pool sets it to 0 before it creates an instance and reads it after.
    static int64_t GetKitByteCounter();
    static void SetKitByteCounter(int64_t bytes);

protected:
    explicit BTM3ElastiqueBaseWrapper(platform::TimeStretcher::Quality quality) : quality_(quality) {}

    std::unique_ptr<platform::TimeStretcher> instance_;

private:
    platform::TimeStretcher::Quality quality_;
};

class BTM3ElastiqueEfficientWrapper : public BTM3ElastiqueBaseWrapper {
public:
    BTM3ElastiqueEfficientWrapper() : BTM3ElastiqueBaseWrapper(platform::TimeStretcher::Quality::Efficient) {}
};

class BTM3ElastiqueProWrapper : public BTM3ElastiqueBaseWrapper {
public:
    BTM3ElastiqueProWrapper() : BTM3ElastiqueBaseWrapper(platform::TimeStretcher::Quality::Pro) {}
    int32_t SetFormantFactors(float envelope, float shift) override;
    int32_t SetKitEnvelopeOrder(int32_t order) override;
};
