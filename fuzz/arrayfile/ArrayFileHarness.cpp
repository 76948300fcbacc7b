// The array files a script loads its arrays from. The first input byte picks
// integers or strings and the array's size; the rest is the file. A failed
// read leaves the array as it was; what reads is written and reads back the
// same.

#include "FuzzHarness.h"

#include "script/ScriptArrayFile.h"

#include <fstream>

namespace {

std::filesystem::path gFolder;
const std::string kName = "%table";

void WriteInput(const std::filesystem::path& file, const uint8_t* data, size_t size)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// One array kind: `read` and `write` its reader and writer, `stored` what a
// value reads back as once written.
template <class Value, class Read, class Write, class Stored>
void Check(size_t count, const std::filesystem::path& file, size_t inputSize, const Value& mark, Read read,
           Write write, Stored stored)
{
    const std::vector<Value> marked(count, mark);
    std::vector<Value> values = marked;
    bool loaded = false;
    {
        fuzz::AllocationBound bound(inputSize, 2, 64 * 1024);
        std::string message;
        loaded = read(kName, values, file, &message);
    }
    if (!loaded) {
        fuzz::Require(values == marked, "a failed read leaves the array as it was");
        return;
    }
    fuzz::Require(values.size() == count, "a read keeps the array's size");
    const std::filesystem::path written = gFolder / "written.qza";
    fuzz::Require(write(kName, values, written), "the array is written");
    std::vector<Value> again(count);
    fuzz::Require(read(kName, again, written, nullptr), "a written array reads");
    for (size_t i = 0; i < count; ++i)
        fuzz::Require(again[i] == stored(values[i]), "a written array reads back the same");
}

} // namespace

void fuzz::Prepare() { gFolder = ScratchFolder("arrayfile"); }

std::vector<fuzz::Seed> fuzz::Seeds()
{
    return {
        {"integers", Prefixed(4, BytesOf(kName + "\n1\n-2\n+3\n2147483647\n"))},
        {"integers-crlf-more-than-held", Prefixed(2, BytesOf(kName + "\r\n1\r\n2\r\n3\r\n"))},
        {"strings", Prefixed(0x83, BytesOf(kName + "\nA b\n \n\xC3\xA9\n"))},
        {"strings-crlf", Prefixed(0x84, BytesOf(kName + "\r\none\r\ntwo\r\n"))},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t count = data[0] & 0x7F;
    const std::filesystem::path file = gFolder / "input.qza";
    WriteInput(file, data + 1, size - 1);
    if ((data[0] & 0x80) != 0)
        // An empty element is written as one space: a line of its own.
        Check(count, file, size, std::string("kept"), ReadScriptStringArrayFile, WriteScriptStringArrayFile,
              [](const std::string& value) { return value.empty() ? std::string(" ") : value; });
    else
        Check(count, file, size, int32_t{7}, ReadScriptIntArrayFile, WriteScriptIntArrayFile,
              [](int32_t value) { return value; });
    return 0;
}
