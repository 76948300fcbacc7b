#pragma once
// The trained models as the executable carries them, in generated sources that
// tagging_train_models writes (their header says how to remake them).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ov::tagging {

inline constexpr size_t kInstrumentModelCount = 12;
inline constexpr size_t kDrumModelCount = 10;

// The base64 text of instrument model i, one line ending in CR LF; static data
// that lives as long as the process. Empty for an index past the last.
std::string_view instrumentModelText(size_t classIndex);

// The ten drum models' serialised bytes in class order. Throws
// std::logic_error on a corrupt text.
std::vector<std::string> drumModelTexts();

// The two-class model's serialised bytes. Throws std::logic_error on a corrupt text.
std::string twoClassModelText();

} // namespace ov::tagging
