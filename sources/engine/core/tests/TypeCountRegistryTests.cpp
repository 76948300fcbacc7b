#include "engine/core/TypeCountRegistry.h"

#include <gtest/gtest.h>

#include <thread>
#include <typeindex>
#include <vector>

namespace {

struct CountedOnTwoThreads {};
struct NeverCounted {};

using ov::scrivo::data::TypeCountRegistry;

// Two threads making and dropping objects of one class: with a lost update the
// count would drift from the number alive.
TEST(TypeCountRegistry, CountsFromSeveralThreadsStayExact)
{
    TypeCountRegistry registry;
    const std::type_index type(typeid(CountedOnTwoThreads));
    EXPECT_EQ(registry.Count<NeverCounted>(), 0);
    constexpr int kRounds = 20000;
    auto churn = [&](int kept) {
        for (int i = 0; i < kRounds; ++i)
            registry.Add(type);
        for (int i = 0; i < kRounds - kept; ++i)
            registry.Remove(type);
    };
    std::vector<std::thread> threads;
    threads.emplace_back(churn, 3);
    threads.emplace_back(churn, 4);
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(registry.Count(type), 7);
    EXPECT_EQ(registry.Count<NeverCounted>(), 0);
    registry.Remove(std::type_index(typeid(NeverCounted)));
    EXPECT_EQ(registry.Count<NeverCounted>(), -1); // signed: an unbalanced release shows
}

} // namespace
