/*
 * Ignores both ids and returns the struct's default member values.
 */
#include "tessaroui/widgets/ControlParameterFormats.h"

ControlParameterFormat LookupControlParameterFormat(int32_t /*formTypeId*/, int32_t /*controlId*/)
{
    return {};
}
