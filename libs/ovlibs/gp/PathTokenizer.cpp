/*
 * Walks a path text backwards, skipping the slashes before position_ and then copying the
 * component in front of them: "/a/b/" gives "b", "a", then empty text.
 */
#include "gp/PathTokenizer.h"

#include "gp/FilePath.h"

namespace OV::GP {

PathTokenizer::PathTokenizer(const FilePath& path) : text_(path.text()), position_(static_cast<int32_t>(text_.size()))
{
    next();
}

void PathTokenizer::next()
{
    int32_t end = position_;
    while (end > 0 && text_[size_t(end) - 1] == '/')
        --end;
    int32_t begin = end;
    while (begin > 0 && text_[size_t(begin) - 1] != '/')
        --begin;
    current_ = text_.substr(size_t(begin), size_t(end - begin));
    position_ = begin;
}

} // namespace OV::GP
