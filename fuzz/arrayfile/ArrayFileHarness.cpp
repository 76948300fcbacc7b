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

void Integers(size_t count, const std::filesystem::path& file, size_t inputSize)
{
    const std::vector<int32_t> marked(count, 7);
    std::vector<int32_t> values = marked;
    bool read = false;
    {
        fuzz::AllocationBound bound(inputSize, 2, 64 * 1024);
        std::string message;
        read = ReadScriptIntArrayFile(kName, values, file, &message);
    }
    if (!read) {
        fuzz::Require(values == marked, "a failed read leaves the integer array as it was");
        return;
    }
    fuzz::Require(values.size() == count, "a read keeps the array's size");
    const std::filesystem::path written = gFolder / "written.qza";
    fuzz::Require(WriteScriptIntArrayFile(kName, values, written), "the integers are written");
    std::vector<int32_t> again(count, -1);
    fuzz::Require(ReadScriptIntArrayFile(kName, again, written) && again == values,
                  "written integers read back the same");
}

void Strings(size_t count, const std::filesystem::path& file, size_t inputSize)
{
    const std::vector<std::string> marked(count, "kept");
    std::vector<std::string> values = marked;
    bool read = false;
    {
        fuzz::AllocationBound bound(inputSize, 2, 64 * 1024);
        read = ReadScriptStringArrayFile(kName, values, file);
    }
    if (!read) {
        fuzz::Require(values == marked, "a failed read leaves the string array as it was");
        return;
    }
    fuzz::Require(values.size() == count, "a read keeps the array's size");
    const std::filesystem::path written = gFolder / "written.qza";
    fuzz::Require(WriteScriptStringArrayFile(kName, values, written), "the strings are written");
    std::vector<std::string> again(count, "other");
    fuzz::Require(ReadScriptStringArrayFile(kName, again, written), "written strings read");
    // An empty element is written as one space: a line of its own.
    for (size_t i = 0; i < count; ++i)
        fuzz::Require(again[i] == (values[i].empty() ? " " : values[i]), "written strings read back the same");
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
        Strings(count, file, size);
    else
        Integers(count, file, size);
    return 0;
}
