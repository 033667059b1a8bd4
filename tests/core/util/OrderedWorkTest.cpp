/*
 * Sends numbered items through OrderedWork's Run, whose first callback makes a result from an
 * index and a worker number and whose second takes that result with its index. One test has both
 * callbacks share an atomic count of results made but not yet taken, and checks order and window
 * against it. The other throws from each callback in turn and checks which exception leaves Run
 * and how far the work got.
 */
#include "core/util/OrderedWork.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

// Items finish out of order (uneven delays, many threads); they are taken in
// order all the same, each once, and never more than the window waits
// besides the one being taken.
TEST(OrderedWork, TakesResultsInOrderWithinTheWindow) {
    for (const unsigned workers : {1u, 3u, 8u}) {
        const std::size_t ahead = 4;
        std::atomic<int> waiting{0};
        int most = 0;
        std::set<unsigned> threads;
        std::vector<std::size_t> taken;
        OrderedWork<std::string>::Run(
            200, workers, ahead,
            [&](std::size_t i, unsigned worker) {
                EXPECT_LT(worker, workers);
                // Neighbours get unlike delays: item 1 sleeps 419 microseconds, item 2 338 and
                // item 3 257, so with several workers a later item can finish first.
                std::this_thread::sleep_for(std::chrono::microseconds((i * 7919) % 500));
                // Counted before the result is handed back, so the taking side can't subtract an
                // item that was not yet added.
                ++waiting;
                return "item " + std::to_string(i) + " by " + std::to_string(worker);
            },
            [&](std::size_t i, std::string&& result) {
                // Read before the subtraction, so the item being taken still counts; hence the
                // limit of ahead + 1, here 5, below. The plain variables used here rely on takes
                // not overlapping.
                most = std::max(most, waiting.load());
                --waiting;
                EXPECT_EQ(result.rfind("item " + std::to_string(i) + " by ", 0), 0u) << result;
                threads.insert(static_cast<unsigned>(std::stoul(result.substr(result.rfind(' ')))));
                taken.push_back(i);
            });
        ASSERT_EQ(taken.size(), 200u) << workers;
        for (std::size_t i = 0; i < taken.size(); ++i) {
            ASSERT_EQ(taken[i], i) << workers;
        }
        EXPECT_LE(most, static_cast<int>(ahead) + 1) << workers;
        EXPECT_GT(threads.size(), workers > 1 ? 1u : 0u) << workers;
    }
}

// A failure on either side stops the rest and comes out of Run, the
// threads joined.
TEST(OrderedWork, AFailureStopsTheWorkAndIsThrownOn) {
    std::atomic<int> made{0};
    EXPECT_THROW(OrderedWork<int>::Run(
                     100000, 4, 8,
                     [&](std::size_t i, unsigned) {
                         ++made;
                         if (i == 20) {
                             throw std::runtime_error("made");
                         }
                         return static_cast<int>(i);
                     },
                     [](std::size_t, int&&) {}),
                 std::runtime_error);
    // Items already under way when item 20 throws may still be counted, so the bound is loose, yet
    // far below 100000.
    EXPECT_LT(made.load(), 1000);

    std::size_t taken = 0;
    EXPECT_THROW(OrderedWork<int>::Run(
                     100000, 4, 8, [](std::size_t i, unsigned) { return static_cast<int>(i); },
                     [&](std::size_t i, int&&) {
                         taken = i;
                         if (i == 30) {
                             throw std::logic_error("taken");
                         }
                     }),
                 std::logic_error);
    // The index is stored before the throw, so a take after item 30 would have overwritten it.
    EXPECT_EQ(taken, 30u);
}

}  // namespace
