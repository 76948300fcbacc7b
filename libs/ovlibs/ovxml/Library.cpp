#include "ovxml/Library.h"

#include "gp/FatalError.h"

namespace ovxml {

namespace {
bool initialised = false;
} // namespace

void initialize()
{
    if (initialised) OV::GP::reportFatalError("init_xml", 37, "XML library initialised twice");
    initialised = true;
}

// The parser stays up until exit once a document has loaded it: documents
// may outlive any owner.
void terminate() { initialised = false; }

} // namespace ovxml
