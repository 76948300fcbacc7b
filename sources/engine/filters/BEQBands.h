#pragma once
// The "1-band EQ", "2-band EQ" and "3-band EQ" filter types: one, two or
// three peaking bands in series, band 0 first.

#include "engine/filters/BFilterBase_MEQ.h"

class BEQ1Band final : public BFilterBase_MEQ<1> {};
class BEQ2Band final : public BFilterBase_MEQ<2> {};
class BEQ3Band final : public BFilterBase_MEQ<3> {};
