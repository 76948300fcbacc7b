// What the application module's start-up puts in place for the whole process.

#include "AppTestEnvironment.h"
#include "engine/modulation/ModuleTypeNames.h"
#include "gp/FileType.h"

#include <gtest/gtest.h>

namespace app_module_tests {

TEST(AppModule, StartUpRegistersTheSoundDocumentType)
{
    const OV::GP::FileType* sound = GetSoundDocumentType();
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->name(), "Sound");
    EXPECT_EQ(OV::GP::findFileTypeByExtension("qsd"), sound);
}

} // namespace app_module_tests
