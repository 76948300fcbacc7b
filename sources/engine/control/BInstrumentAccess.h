#pragma once
// The rack as the instrument service shows it to the authoring tool. The
// tool's numbers are checked before they reach the rack: a slot outside the
// rack or a handle that no longer names the slot's instrument is refused.
// Calls come on the service's workers and are answered on the UI thread.

#include "engine/control/UiThreadCalls.h"
#include "scrivointegration/InstrumentService.h"

class BEngine;
class BProgram;

class BInstrumentAccess final : public ov::scrivo::tessaro_instrument::AccessInterface {
public:
    using InstrumentInfo = ov::scrivo::tessaro_instrument::InstrumentInfo;
    using InstrumentPacked = ov::scrivo::tessaro_instrument::InstrumentPacked;

    BInstrumentAccess(BEngine& engine, UiThreadCalls& calls) : engine_(engine), calls_(calls) {}

    std::vector<InstrumentInfo> listInstruments() override;
    InstrumentPacked instrument(const InstrumentInfo& info) override;
    void setInstrument(const InstrumentInfo& info, const InstrumentPacked& packed) override;
    uint64_t lastInstrumentChange(const InstrumentInfo& info) override;

    // UI thread: the listing itself.
    std::vector<InstrumentInfo> listOnUiThread();

private:
    // The instrument's serial number is its handle: never an address, and
    // never reused, so a handle names only the instrument it was given for.
    const BProgram* programOf(const InstrumentInfo& info) const;
    // UI thread. Its wait for a progress job (a push, a load) delivers our
    // calls while the job changes the rack on its own thread: a read then
    // could see an instrument half built, or one that is going.
    void refuseDuringProgress() const;

    BEngine& engine_;
    UiThreadCalls& calls_;
};
