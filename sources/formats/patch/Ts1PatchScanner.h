#pragma once
// The scanner of the version-1 text patch and the kit patch: the lexical rules of
// the version-2 scanner with the older keyword set. Strings are decoded into the
// load's string pool and stay valid for the whole load.

#include "formats/patch/PooledPatchScanner.h"

#ifndef yyFlexLexer
#define yyFlexLexer Ts1PatchFlexLexer
#include "formats/patch/FlexLexer.h"
#undef yyFlexLexer
#endif

using Ts1PatchScanner = PooledPatchScanner<Ts1PatchFlexLexer>;
template <> int Ts1PatchScanner::ScanToken();
