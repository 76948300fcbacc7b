#pragma once
// The two-way table between application short names and their ids, built on
// first use and only read afterwards.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace OV::VT3 {

class ApplicationNameTable {
public:
    static const ApplicationNameTable& instance();

    // A name cut before a blank among its last three characters (a version
    // digit or letter after the bare name) and lower-cased; 0 when unknown.
    int32_t idOf(std::string_view name) const;
    // Empty when the id is unknown.
    std::string nameOf(int32_t id) const;

private:
    ApplicationNameTable();

    std::map<std::string, int32_t, std::less<>> ids_;
    std::map<int32_t, std::string> names_;
};

} // namespace OV::VT3
