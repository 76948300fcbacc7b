#pragma once
// What the authoring tool's debugging messages name, read from the engine's
// rack on the UI thread.

#include "scrivointegration/ScrivoDebuggingClient.h"

class BEngine;

class BDebuggingSources final : public ov::scrivo::DebuggingSources {
public:
    explicit BDebuggingSources(const BEngine& engine) : engine_(engine) {}
    bool IsSlotUsed(int32_t slot) const override;
    std::string InstrumentName(int32_t slot) const override;
    std::string MultiName() const override;

private:
    const BEngine& engine_;
};
