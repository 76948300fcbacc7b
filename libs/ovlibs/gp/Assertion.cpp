/*
 * Formats the exception's text once, at construction, from its own copies of the strings; snprintf
 * cuts text too long for the buffer and still terminates it.
 */
#include "gp/Assertion.h"

#include <cstdio>

namespace OV::GP::Assertion {

exception::exception(const char* file, int32_t line, const char* message)
    : file_(file != nullptr ? file : ""), line_(line), message_(message != nullptr ? message : "")
{
    if (message_.empty())
        std::snprintf(text_.data(), text_.size(), "Assertion in %s:%d", file_.c_str(), line_);
    else
        std::snprintf(text_.data(), text_.size(), "Assertion in %s:%d %s", file_.c_str(), line_, message_.c_str());
}

} // namespace OV::GP::Assertion
