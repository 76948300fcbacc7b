#pragma once
// The text files ("qza") a script saves its integer and string arrays to:
// the array's name on the first line, then one element per line, each line
// ended by LF. Readers fill a vector sized to the array; a failed read leaves
// the vector as it was handed in, so the array keeps its values.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class ScriptHost;

// `message`, when given, takes what the reader found wrong (empty when
// nothing): a refused file, or one with more values than the array holds,
// whose first values are loaded.
bool ReadScriptIntArrayFile(const std::string& name, std::vector<int32_t>& values, const std::filesystem::path& file,
                            std::string* message = nullptr);
// A file longer than the array's elements can hold at their longest is
// refused unread.
bool ReadScriptStringArrayFile(const std::string& name, std::vector<std::string>& values,
                               const std::filesystem::path& file, std::string* message = nullptr);
// The same readers over a file's whole content read already (a data file
// inside a resource container); empty content counts as an empty file.
bool ParseScriptIntArrayText(const std::string& name, std::vector<int32_t>& values, const std::string& text,
                             std::string* message = nullptr);
bool ParseScriptStringArrayText(const std::string& name, std::vector<std::string>& values, const std::string& text,
                                std::string* message = nullptr);
// The longest element a string array holds, in bytes.
constexpr size_t kScriptStringElementBytes = 320;
// False, writing nothing, unless the extension is "qza" in any case.
bool WriteScriptIntArrayFile(const std::string& name, const std::vector<int32_t>& values,
                             const std::filesystem::path& file);
bool WriteScriptStringArrayFile(const std::string& name, const std::vector<std::string>& values,
                                const std::filesystem::path& file);

// A load of the named array in a file mode: the resource data file (mode 2)
// through the host's resources, any other through the file the host
// resolves. Fills `values` or, for a string array, `texts` (each sized to
// the array); false, leaving them, when there is no file or it is refused.
bool LoadScriptArrayFile(ScriptHost& host, int32_t program, const std::string& name, int32_t mode, const char* path,
                         bool strings, std::vector<int32_t>& values, std::vector<std::string>& texts,
                         std::string* message);
