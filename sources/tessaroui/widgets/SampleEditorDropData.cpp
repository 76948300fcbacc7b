/*
 * Tags the payload with the id that DropFormatId gives for slices.
 */
#include "tessaroui/widgets/SampleEditorDropData.h"

#include "tessaroui/widgets/DropFormats.h"

SampleEditorDropData::SampleEditorDropData() : DragDropData(FormatTag()) {}

int32_t SampleEditorDropData::FormatTag()
{
    return DropFormatId(DropFormat::kSlice);
}
