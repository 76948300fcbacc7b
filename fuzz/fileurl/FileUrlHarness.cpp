// File URLs and percent escapes. The first input byte picks whether the rest
// is a URL or a path text.

#include "FuzzHarness.h"

#include "gp/FileURL.h"

namespace {

// A local path that no other reading of its URL could take for something else.
bool IsPlainLocal(const std::string& path)
{
    // A path text ends at its first NUL.
    if (path.size() < 2 || path.find('\0') != std::string::npos || path[0] != '/' || path[1] == '/')
        return false;
    const bool driveLike = path.size() >= 3 && (path[2] == ':' || path[2] == '|');
    return !driveLike && path.find('\\') == std::string::npos;
}

void FromUrl(const std::string& url)
{
    std::string path;
    if (!OV::GP::fileURLToPath(url, path))
        return;
    if (!IsPlainLocal(path))
        return;
    const std::string written = OV::GP::pathTextToFileURL(path);
    std::string again;
    fuzz::Require(OV::GP::fileURLToPath(written, again) && again == path, "a written URL names the same path");
    fuzz::Require(OV::GP::pathTextToFileURL(again) == written, "write-read-write gives the same URL");
}

void FromPath(const std::string& path)
{
    const std::string url = OV::GP::pathTextToFileURL(path);
    if (!IsPlainLocal(path)) {
        std::string ignored;
        OV::GP::fileURLToPath(url, ignored);
        return;
    }
    std::string again;
    fuzz::Require(OV::GP::fileURLToPath(url, again) && again == path, "the URL of a path names that path");
}

} // namespace

void fuzz::Prepare() {}

std::vector<fuzz::Seed> fuzz::Seeds()
{
    std::vector<Seed> seeds;
    const std::string paths[] = {"/home/u/Sample 1.wav", "/a/b#c?d/%e", "/x/\xc3\xa9\xe2\x82\xac.aif", "C:/Win/x.wav",
                                 "//server/share/f.wav"};
    int index = 0;
    for (const std::string& path : paths) {
        seeds.push_back({"path-" + std::to_string(index), Prefixed(1, path)});
        seeds.push_back({"url-" + std::to_string(index++), Prefixed(0, OV::GP::pathTextToFileURL(path))});
    }
    seeds.push_back({"url-localhost", Prefixed(0, std::string("file://localhost/C|/a%20b/%E9.wav"))});
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    fuzz::AllocationBound bound(size, 64, 64 * 1024);
    if (data[0] & 1)
        FromPath(text);
    else
        FromUrl(text);
    return 0;
}
