#pragma once
// Format texts of the application catalogue filled with values. A translation
// whose directives do not fit the values gives the untranslated format, and the
// first such error of the process is shown to the user.

#include <boost/format.hpp>

#include <string>

namespace OV::GP {

// The formatting object of the format's translation, made once per literal.
boost::format getTranslatedFormat(const char* format);
// Shows the first error of the process in a message box; `out` becomes the
// format as the lib catalogue gives it.
void reportFormatError(std::string& out, const boost::io::format_error& error, const char* format);

template <typename... Values> std::string formatTranslated(const char* format, const Values&... values)
{
    std::string out;
    try {
        boost::format formatter = getTranslatedFormat(format);
        (formatter % ... % values);
        out = formatter.str();
    } catch (const boost::io::format_error& error) {
        reportFormatError(out, error, format);
    }
    return out;
}

} // namespace OV::GP
