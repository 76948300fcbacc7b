#include "ovxml/Library.h"

#include "gp/FatalError.h"

#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>

#include <mutex>

namespace ovxml {

namespace {
bool initialised = false;
} // namespace

void initialize()
{
    if (initialised) OV::GP::reportFatalError("init_xml", 37, "XML library initialised twice");
    try {
        xercesc::XMLPlatformUtils::Initialize("en_US");
    } catch (const xercesc::XMLException&) {
        // The platform keeps working with its default messages.
    }
    initialised = true;
}

void terminate()
{
    if (!initialised) return;
    xercesc::XMLPlatformUtils::Terminate();
    initialised = false;
}

void ensurePlatform()
{
    // Xerces counts its initialisations, so this one never disturbs initialize()/terminate().
    static std::once_flag once;
    std::call_once(once, [] {
        try {
            xercesc::XMLPlatformUtils::Initialize();
        } catch (const xercesc::XMLException&) {
        }
    });
}

} // namespace ovxml
