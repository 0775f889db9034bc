#include "util/Pages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

using namespace lark;

// Asking for a buffer's pages at once changes nothing in it, even while
// another thread writes to it, and any range, aligned or not, is safe.
TEST(Pages, PopulatingLeavesTheContentsAndConcurrentWritesAsTheyAre)
{
    constexpr std::size_t kSize = std::size_t(6) << 20;
    std::vector<std::uint32_t> words(kSize / sizeof(std::uint32_t));
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = std::uint32_t(i * 2654435761u);
    const std::vector<std::uint32_t> before = words;
    pages::populate(words.data(), kSize);
    EXPECT_EQ(words, before);

    // A writer fills the second half while the whole is populated.
    std::atomic<bool> started = false;
    std::thread writer([&] {
        started = true;
        for (std::size_t i = words.size() / 2; i < words.size(); ++i)
            words[i] = ~std::uint32_t(i);
    });
    while (!started)
        std::this_thread::yield();
    pages::populate(words.data(), kSize);
    writer.join();
    for (std::size_t i = 0; i < words.size(); ++i)
        ASSERT_EQ(words[i], i < words.size() / 2 ? before[i] : ~std::uint32_t(i)) << "word " << i;

    // Ranges that start and end inside a page, tiny ones and empty ones.
    const auto *bytes = reinterpret_cast<const char *>(words.data());
    for (const auto &[offset, size] : std::vector<std::pair<std::size_t, std::size_t>>{
             {1, kSize - 3}, {4095, (std::size_t(1) << 20) + 2}, {7, 10}, {0, 0}})
        pages::populate(bytes + offset, size);
    for (std::size_t i = 0; i < words.size(); ++i)
        ASSERT_EQ(words[i], i < words.size() / 2 ? before[i] : ~std::uint32_t(i)) << "word " << i;
}
