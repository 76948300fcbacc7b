#pragma once
// The scanner of the version-2 text patch: keywords, punctuation and quoted
// strings, decoded straight into the load's string pool. The input comes from
// LexerInput, which the parser overrides to read the patch body.

#include "formats/patch/PooledPatchScanner.h"

#ifndef yyFlexLexer
#define yyFlexLexer Ts2PatchFlexLexer
#include "formats/patch/FlexLexer.h"
#undef yyFlexLexer
#endif

using Ts2PatchScanner = PooledPatchScanner<Ts2PatchFlexLexer>;
template <> int Ts2PatchScanner::ScanToken();
