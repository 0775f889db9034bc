#pragma once
// What a handler received, collected under a lock: the handlers the tests give
// to capture and recognition are called on worker threads.
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace lark::test {

template <class T>
struct Received {
    std::mutex mutex;
    std::vector<T> items;

    std::function<void(const T &)> handler()
    {
        return [this](const T &item) {
            std::lock_guard lock(mutex);
            items.push_back(item);
        };
    }
    std::size_t size()
    {
        std::lock_guard lock(mutex);
        return items.size();
    }
    std::vector<T> copy()
    {
        std::lock_guard lock(mutex);
        return items;
    }
};

} // namespace lark::test
