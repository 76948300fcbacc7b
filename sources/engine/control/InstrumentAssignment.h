#pragma once
// A push of an instrument from the authoring tool into one rack entry. It
// runs under the progress window: the whole rack's state is saved first, the
// entry is emptied to one blank group and rebuilt from the object, and any
// failure puts the saved rack back. The tool hears of every stage through
// its debugging service.

#include <cstdint>
#include <optional>
#include <string>

class BEngine;
class VUXProgressDialogFrontend;

namespace ov::scrivo::data {
class StructObject;
}

inline constexpr const char* kAlreadyLoading = "Tessaro is already loading. Try again later.";

// UI thread. Runs the push under the progress window and returns its
// failure, if any; refused (the tool told) while another progress job runs.
std::optional<std::string> AssignOnUiThread(BEngine& engine, int32_t programIndex,
                                            const ov::scrivo::data::StructObject& instrument);
// The progress job: the failure's text, the rack as it was before; nothing
// for a free entry.
std::optional<std::string> AssignInstrument(BEngine& engine, int32_t programIndex,
                                            const ov::scrivo::data::StructObject& instrument,
                                            VUXProgressDialogFrontend* progress);
