#include "scrivo-common/data/ObjectCounterRegistry.h"

#include <gtest/gtest.h>

#include <thread>
#include <typeindex>
#include <vector>

namespace {

struct CountedOnTwoThreads {};
struct NeverCounted {};

using ov::scrivo::data::ObjectCounterRegistry;

// Two threads making and dropping objects of one class: with a lost update the
// count would drift from the number alive.
TEST(ObjectCounterRegistry, CountsFromSeveralThreadsStayExact)
{
    ObjectCounterRegistry& registry = ObjectCounterRegistry::instance();
    const std::type_index type(typeid(CountedOnTwoThreads));
    EXPECT_EQ(registry.count<NeverCounted>(), 0);
    constexpr int kRounds = 20000;
    auto churn = [&](int kept) {
        for (int i = 0; i < kRounds; ++i)
            registry.add(type);
        for (int i = 0; i < kRounds - kept; ++i)
            registry.remove(type);
    };
    std::vector<std::thread> threads;
    threads.emplace_back(churn, 3);
    threads.emplace_back(churn, 4);
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(registry.count(type), 7);
    EXPECT_EQ(registry.count<NeverCounted>(), 0);
}

} // namespace
