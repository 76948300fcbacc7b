#pragma once
// The fixed translations between the numberings around script controls: the
// front end's control kinds (1..16), the declaration type codes of the
// script's control variables, and the front end's property codes against the
// control-parameter ids the controls answer.

#include <cstdint>

namespace script_controls {

constexpr int32_t kFirstKind = 1;
constexpr int32_t kLastKind = 16;

// 0 for a kind outside 1..16.
int32_t UIControlKindToDeclareType(int32_t kind);
// The front-end kind of a declaration type; 0 for a type that has none.
int32_t DeclareTypeToUIControlKind(int32_t type);
// 0 when the code names no control parameter.
int32_t UIPropertyCodeToControlPar(int32_t code);

// A file selector lists the instrument's own folders only; the script and
// the panel refuse any other with this.
constexpr const char* kSelectorFolderRefused =
    "$CONTROL_PAR_BASEPATH: the folder lies outside the instrument's folders!";

} // namespace script_controls
