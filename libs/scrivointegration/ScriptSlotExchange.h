#pragma once
// A script slot's source as the authoring tool sees it: a protected script's
// source is never handed out, a fixed placeholder goes in its place, and the
// placeholder coming back means "keep the source you have".

#include <string>
#include <string_view>

namespace OV {

// One object for the whole program, constant from before the main routine.
inline constexpr std::string_view scriptProtectedPlaceholder = "PASSWORD PROTECTED";

} // namespace OV

namespace ov::scrivo {

// The "sourceCode" the slot is exported with.
std::string exportedScriptSource(std::string_view source, bool isProtected);
// The source the slot holds after the tool sent `incoming`: its current one
// when `incoming` is the placeholder byte for byte. A real source equal to
// the placeholder cannot be told from it and keeps the current one too.
std::string importedScriptSource(std::string_view current, std::string_view incoming);

} // namespace ov::scrivo
