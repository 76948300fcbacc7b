/*
 * Tags a dragged attribute name with its registered drop format; the constructor and Of share
 * FormatTag, so a drag is looked up under the tag it was made with.
 */
#include "tessaroui/browser/DBAttributesData.h"

#include "tessaroui/widgets/DropFormats.h"
#include "uia/DragDropSupport.h"

namespace BRWS {

DBAttributesData::DBAttributesData(std::string name, bool addOnDrop)
    : DragDropData(FormatTag()), draggedName(std::move(name)), addOnDrop(addOnDrop ? 1 : 0)
{
}

int32_t DBAttributesData::FormatTag()
{
    return DropFormatId(DropFormat::kDBAttribute);
}

const DBAttributesData* DBAttributesData::Of(const OV::UIA::Event& drag)
{
    return dynamic_cast<const DBAttributesData*>(OV::UIA::dragDropDelegate().getInternalDragObject(drag, FormatTag()));
}

} // namespace BRWS
