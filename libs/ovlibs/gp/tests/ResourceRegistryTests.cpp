#include "gp/ResourceRegistry.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace {

using namespace OV::GP;

std::string messageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

// The registry lives for the process: a fresh name per run keeps repeated runs independent.
std::string uniqueName(const std::string& base)
{
    static int run = 0;
    return "ResourceRegistryTests_" + base + "_" + std::to_string(run++);
}

TEST(ResourceRegistry, RegisteredDataIsFoundByHandleAndByName)
{
    static const char model[] = "model data";
    const std::string text = uniqueName("Model");
    const InternedString* name = internString(text);
    registerResource(name, {model, sizeof(model)});

    const ResourceData found = findResource(name);
    EXPECT_EQ(found.data, model);
    EXPECT_EQ(found.size, sizeof(model));
    EXPECT_EQ(lookupNamedResource(text).data, model);

    // A second registration is refused and the first data stays.
    static const char other[] = "other";
    EXPECT_EQ(messageOf([&] { registerResource(name, {other, sizeof(other)}); }), "resource already registered");
    EXPECT_EQ(findResource(name).data, model);
}

TEST(ResourceRegistry, MissingResourcesAreReported)
{
    const InternedString* name = internString("ResourceRegistryTests_Missing");
    EXPECT_EQ(messageOf([&] { findResource(name); }), "resource not found");
    EXPECT_EQ(messageOf([&] { lookupNamedResource("ResourceRegistryTests_Missing"); }), "resource not found");
    EXPECT_EQ(messageOf([&] { findResource(nullptr); }), "resource not found");

    // A name in the named table is no numbered resource.
    static const char data[] = "x";
    const std::string named = uniqueName("Indexed");
    registerResource(internString(named), {data, 1});
    for (int32_t id : {0, 1, -1, 101})
        EXPECT_EQ(messageOf([&] { lookupIndexedResource(named, id); }), "resource not found") << id;
}

TEST(ResourceRegistry, NumberedResourcesAreFoundByTypeWhateverItsCase)
{
    static const char picture[] = "picture bytes";
    const std::string type = uniqueName("Picture");
    registerIndexedResource(type, 3, {picture, sizeof(picture)});

    for (const std::string& asked : {type, std::string("resourceregistrytests_picture_") + type.substr(type.rfind('_') + 1)}) {
        const ResourceData found = lookupIndexedResource(asked, 3);
        EXPECT_EQ(found.data, picture) << asked;
        EXPECT_EQ(found.size, sizeof(picture));
    }
    EXPECT_EQ(messageOf([&] { lookupIndexedResource(type, 4); }), "resource not found");
    static const char other[] = "other";
    EXPECT_EQ(messageOf([&] { registerIndexedResource(type, 3, {other, sizeof(other)}); }),
              "resource already registered");
    EXPECT_EQ(lookupIndexedResource(type, 3).data, picture);
}

} // namespace
