// A sample's file name is bytes on Linux: the path forms an instrument and the
// settings keep must name the very file they were given.

#include "formats/files/BPath.h"

#include "gp/MemoryStream.h"
#include "gp/Registry.h"
#include "gp/RegistryBackEnd.h"
#include "platform/SettingsStore.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The first two names are valid UTF-8 and the other five are not, so a conversion that replaced or
// dropped what it cannot decode would change them.
const char* const kByteNames[] = {
    "Kick 01.wav",
    "Caf\xC3\xA9 \xE6\xBC\xA2\xE5\xAD\x97 \xF0\x9F\x8E\xB9.wav",
    "caf\xE9.wav",
    "a\xFF\xFE.wav",
    "x\x80y.wav",
    "o\xC0\xAFo.wav",
    "s\xED\xA0\x80.wav",
};

// The name under test is the third element, which is why the tests expect a count of 3 and then
// read index 2.
BPath byteNamePath(const char* name)
{
    BPath path;
    path.AddElement("", kPathRoot, 0);
    path.AddElement("Samples", kPathFolder, 0);
    path.AddElement(name, kPathFile, 0);
    return path;
}

// Returns the bytes up to the write position, so spare room in the stream's memory does not end up
// in the comparison. The checks are EXPECT because ASSERT cannot be used in a function that
// returns a value.
std::string byteNameStreamBytes(const BPath& path)
{
    OV::GP::MemoryStream stream;
    EXPECT_TRUE(stream.open(OV::GP::kModeUpdate, 16, 1.0f));
    EXPECT_TRUE(path.Write(stream));
    return std::string(reinterpret_cast<const char*>(stream.memory().data()), stream.memory().position());
}

TEST(BPathNameBytes, EncodedTextAndStreamFormKeepEveryName)
{
    for (const char* name : kByteNames) {
        SCOPED_TRACE(testing::PrintToString(std::string(name)));
        const BPath path = byteNamePath(name);

        BPath decoded;
        ASSERT_TRUE(decoded.SetFromPersistentText(path.GetPersistentText()));
        // Must stop the test on failure, as the next line dereferences element 2.
        ASSERT_EQ(decoded.GetElementCount(), 3);
        EXPECT_EQ(decoded.GetElement(2)->GetName(), name);

        const std::string bytes = byteNameStreamBytes(path);
        OV::GP::MemoryStream stream;
        ASSERT_TRUE(stream.openConstBuffer(bytes.data(), bytes.size()));
        BPath read;
        ASSERT_TRUE(read.Read(stream));
        ASSERT_EQ(read.GetElementCount(), 3);
        EXPECT_EQ(read.GetElement(2)->GetName(), name);
    }
}

TEST(BPathNameBytes, StreamFormCarriesAnUndecodableByteAsALoneSurrogate)
{
    BPath path;
    path.AddElement("\xE9", kPathFile, 0);
    // Element count, kind, then the name as a counted UTF-16 text: U+DCE9.
    const std::string golden = std::string("\x01\x00\x00\x00", 4) + static_cast<char>(kPathFile) +
                               std::string("\x01\x00\x00\x00\xE9\xDC", 6);
    // Eleven bytes in all: four for the count, one for the kind, four for the text length of 1,
    // and two for the code unit, low byte first. The byte E9 added to DC00 gives DCE9. The
    // literals need their explicit sizes because they contain zero bytes, where a plain C string
    // would end.
    EXPECT_EQ(byteNameStreamBytes(path), golden);
}

TEST(BPathNameBytes, SettingsKeepEveryPathValue)
{
    testing_support::TempFolder folder;
    // The registry is shut down before the folders are redirected and the stores reset, so the one
    // opened next works in the temporary folder and not with the settings of the account running
    // the test.
    OV::GP::shutdownRegistry();
    platform::SettingsStore::setFolderOverrides(folder.file("user"), folder.file("machine"));
    OV::GP::DETAIL::resetRegistryStores();
    OV::GP::initRegistry("Tessaro Application");
    for (size_t i = 0; i < std::size(kByteNames); ++i)
        ASSERT_TRUE(OV::GP::writeRegistryString("path" + std::to_string(i),
                                                byteNamePath(kByteNames[i]).GetPersistentText().c_str(), 0));
    ASSERT_TRUE(OV::GP::flushRegistry());

    // Starting over with reset stores makes the values come from what was flushed, not from what
    // the first half still held in memory.
    OV::GP::shutdownRegistry();
    OV::GP::DETAIL::resetRegistryStores();
    OV::GP::initRegistry("Tessaro Application");
    for (size_t i = 0; i < std::size(kByteNames); ++i) {
        SCOPED_TRACE(testing::PrintToString(std::string(kByteNames[i])));
        std::string text;
        ASSERT_TRUE(OV::GP::readRegistryString("path" + std::to_string(i), "@", text, 2));
        BPath read;
        ASSERT_TRUE(read.SetFromPersistentText(text.c_str()));
        ASSERT_EQ(read.GetElementCount(), 3);
        EXPECT_EQ(read.GetElement(2)->GetName(), kByteNames[i]);
    }
    OV::GP::shutdownRegistry();
    // The overrides outlive this test, so they are cleared before the temporary folder goes out of
    // scope; later tests in the process would otherwise inherit them.
    platform::SettingsStore::setFolderOverrides("", "");
    OV::GP::DETAIL::resetRegistryStores();
}

} // namespace
