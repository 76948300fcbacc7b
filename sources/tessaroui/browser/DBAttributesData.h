#pragma once
// An attribute name dragged out of an attribute column, in the database
// attribute drop format: a list of a user's class takes it as a new member.
// UI thread.

#include "uia/DragDropData.h"

#include <cstdint>
#include <string>

namespace OV::UIA {
struct Event;
}

namespace BRWS {

class DBAttributesData : public OV::UIA::DragDropData {
public:
    DBAttributesData(std::string name, bool addOnDrop);

    // The registered tag of "dropFormatDBAttribute".
    static int32_t FormatTag();
    // The payload a drag carries; null for any other drag.
    static const DBAttributesData* Of(const OV::UIA::Event& drag);

    std::string draggedName;
    // Set by an attribute column: a drop adds the name.
    int32_t addOnDrop = 0;
};

} // namespace BRWS
