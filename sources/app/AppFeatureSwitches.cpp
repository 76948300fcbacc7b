/*
 * Gives the feature switches the application's registry key and, for each index, the name of the
 * registry value to read.
 */
#include "app/AppFeatureSwitches.h"

#include "gp/FeatureSwitches.h"

void InitFeatureSwitches()
{
    OV::GP::FeatureSwitches::load("Tessaro Application", {
        {0, "4f1a8c02e6b95d37a0c4f18e2b6d9053c7e1a4b8"},
        {kTestAutomationSwitch, "a03e7b5c91d24f68e0b3c7a59d14e82f6c0a3b7d"},
        {2, "62d8f0b4a91c3e57d2a0f6c84b1e937a5d0c2e6f"},
        {3, "b5e0c7a3f29d148e6a0b5c3d7f1e92a48c06d3b1"},
    });
}
