#pragma once
// The stream form of file paths as bytes, for the tests that pin it.

#include "gp/FilePath.h"
#include "gp/FileType.h"
#include "gp/MemoryStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

class FilePathBytesTest : public ::testing::Test {
protected:
    void SetUp() override { OV::GP::initFileTypeTable(); }

    // The bytes the path writes.
    static std::string written(const OV::GP::FilePath& path)
    {
        OV::GP::MemoryStream stream;
        EXPECT_TRUE(stream.open(OV::GP::kModeUpdate, 16, 1.0f));
        path.write(stream);
        return std::string(reinterpret_cast<const char*>(stream.memory().data()), stream.memory().position());
    }

    // Reads a path from exactly these bytes.
    static bool readFrom(const std::string& bytes, OV::GP::FilePath& path)
    {
        OV::GP::MemoryStream stream;
        EXPECT_TRUE(stream.openConstBuffer(bytes.data(), bytes.size()));
        return path.read(stream);
    }

    static std::string header(uint32_t version, uint8_t syntax, uint8_t kind)
    {
        std::string bytes(6, '\0');
        std::memcpy(bytes.data(), &version, 4); // little-endian host
        bytes[4] = static_cast<char>(syntax);
        bytes[5] = static_cast<char>(kind);
        return bytes;
    }

    static std::string counted(const std::string& text)
    {
        const auto count = static_cast<uint32_t>(text.size());
        std::string bytes(4, '\0');
        std::memcpy(bytes.data(), &count, 4);
        return bytes + text;
    }
};
