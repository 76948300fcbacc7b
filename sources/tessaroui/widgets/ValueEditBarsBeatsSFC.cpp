/*
 * Gives typed access to the bars and beats form.
 */
#include "tessaroui/widgets/ValueEditBarsBeatsSFC.h"

#include "tessaroui/widgets/ValueEditBarsBeats.h"

ValueEditBarsBeats* ValueEditBarsBeatsSFC::barsBeats() const
{
    return dynamic_cast<ValueEditBarsBeats*>(subForm_);
}
