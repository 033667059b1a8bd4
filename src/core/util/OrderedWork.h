#pragma once

#include <sched.h>

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

/// The processors this process may run on (taskset, cgroups), at least one:
/// more workers than these would not make work faster.
inline unsigned AvailableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&set));
    }
    return std::thread::hardware_concurrency() > 0 ? std::thread::hardware_concurrency() : 1;
}

/// Makes `count` results on several threads and hands them on in order: for
/// work whose items are independent but whose output is a sequence (pages of
/// labels). At most `ahead` results wait to be taken, so memory follows the
/// window, not the count.
template <typename T>
class OrderedWork {
public:
    /// `make(index, worker)` on `workers` threads (`worker` from 0, for state
    /// a thread keeps of its own); `take(index, result)` on the calling thread
    /// for index 0, 1, 2, ... An exception of either stops the work, the
    /// threads are joined, and it is thrown on; the first one wins.
    static void Run(std::size_t count, unsigned workers, std::size_t ahead,
                    const std::function<T(std::size_t, unsigned)>& make,
                    const std::function<void(std::size_t, T&&)>& take) {
        OrderedWork work(count, ahead == 0 ? 1 : ahead);
        {
            Joiner joiner(work);
            for (unsigned w = 0; w < (workers == 0 ? 1 : workers); ++w) {
                joiner.threads.emplace_back([&work, &make, w] { work.Work(make, w); });
            }
            work.Hand(take);
        }
        if (work.m_error) {
            std::rethrow_exception(work.m_error);
        }
    }

private:
    OrderedWork(std::size_t count, std::size_t ahead) : m_count(count), m_slots(ahead) {}

    /// Stops and joins the threads however the caller's side ends.
    struct Joiner {
        explicit Joiner(OrderedWork& w) : work(w) {}
        ~Joiner() {
            work.Stop(nullptr);
            for (std::thread& t : threads) {
                t.join();
            }
        }
        OrderedWork& work;
        std::vector<std::thread> threads;
    };

    void Stop(std::exception_ptr error) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (error && !m_error) {
            m_error = error;
        }
        m_stopped = true;
        m_changed.notify_all();
    }

    void Work(const std::function<T(std::size_t, unsigned)>& make, unsigned worker) {
        try {
            for (;;) {
                std::size_t index = 0;
                {
                    std::unique_lock<std::mutex> lock(m_mutex);
                    m_changed.wait(lock, [this] {
                        return m_stopped || m_next >= m_count || m_next < m_taken + m_slots.size();
                    });
                    if (m_stopped || m_next >= m_count) {
                        return;
                    }
                    index = m_next++;
                }
                T result = make(index, worker);
                const std::lock_guard<std::mutex> lock(m_mutex);
                m_slots[index % m_slots.size()].emplace(std::move(result));
                m_changed.notify_all();
            }
        } catch (...) {
            Stop(std::current_exception());
        }
    }

    void Hand(const std::function<void(std::size_t, T&&)>& take) {
        try {
            for (std::size_t index = 0; index < m_count; ++index) {
                std::optional<T> result;
                {
                    std::unique_lock<std::mutex> lock(m_mutex);
                    std::optional<T>& slot = m_slots[index % m_slots.size()];
                    m_changed.wait(lock, [&] { return m_stopped || slot.has_value(); });
                    if (!slot) {
                        return;
                    }
                    result.swap(slot);
                    ++m_taken;
                    m_changed.notify_all();
                }
                take(index, std::move(*result));
            }
        } catch (...) {
            Stop(std::current_exception());
        }
    }

    const std::size_t m_count;
    std::vector<std::optional<T>> m_slots;
    std::size_t m_next = 0;
    std::size_t m_taken = 0;
    bool m_stopped = false;
    std::exception_ptr m_error;
    std::mutex m_mutex;
    std::condition_variable m_changed;
};
