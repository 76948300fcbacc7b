#pragma once
// The authoring tool's schemas of one engine, built when the engine is (the
// instrument schema first) and only read afterwards; the designer schema goes
// first when they end.

#include "scrivo-common/designer/DesignerTypes.h"
#include "scrivo-common/instrument/InstrumentTypes.h"

#include <memory>

class BScrivoSchemas {
public:
    // The exceptions of the type checks leave the engine's construction.
    BScrivoSchemas()
        : instrumentTypes_(std::make_unique<ov::scrivo::tessaro_instrument::InstrumentTypes>()),
          designerTypes_(std::make_unique<ov::scrivo::tessaro_designer::DesignerTypes>())
    {
    }

    const ov::scrivo::tessaro_instrument::InstrumentTypes* InstrumentTypes() const { return instrumentTypes_.get(); }
    const ov::scrivo::tessaro_designer::DesignerTypes* DesignerTypes() const { return designerTypes_.get(); }

private:
    std::unique_ptr<ov::scrivo::tessaro_instrument::InstrumentTypes> instrumentTypes_;
    std::unique_ptr<ov::scrivo::tessaro_designer::DesignerTypes> designerTypes_;
};
