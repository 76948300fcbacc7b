#pragma once
// The authoring tool's schemas of one engine, each built on its first read
// (the tool's link or a performance view asks for them; most runs never do)
// and only read afterwards; the designer schema goes first when they end.
// Any thread but the audio thread.

#include "scrivo-common/designer/DesignerTypes.h"
#include "scrivo-common/instrument/InstrumentTypes.h"

#include <memory>
#include <mutex>

class BScrivoSchemas {
public:
    // The exceptions of the type checks leave the first read.
    const ov::scrivo::tessaro_instrument::InstrumentTypes* InstrumentTypes() const
    {
        std::call_once(instrumentBuilt_, [this] {
            instrumentTypes_ = std::make_unique<ov::scrivo::tessaro_instrument::InstrumentTypes>();
        });
        return instrumentTypes_.get();
    }
    const ov::scrivo::tessaro_designer::DesignerTypes* DesignerTypes() const
    {
        std::call_once(designerBuilt_, [this] {
            designerTypes_ = std::make_unique<ov::scrivo::tessaro_designer::DesignerTypes>();
        });
        return designerTypes_.get();
    }

private:
    mutable std::once_flag instrumentBuilt_;
    mutable std::once_flag designerBuilt_;
    mutable std::unique_ptr<ov::scrivo::tessaro_instrument::InstrumentTypes> instrumentTypes_;
    mutable std::unique_ptr<ov::scrivo::tessaro_designer::DesignerTypes> designerTypes_;
};
