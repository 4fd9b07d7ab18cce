#pragma once
// Access to an object shared with another thread, under that object's mutex for as long as the
// Locked lives. Used as a temporary it holds the lock for one statement:
//   simulator.state()->controller.setLoad(2000);
//   const StoredParameters stored = simulator.state()->controller.stored();
// Name it to make several steps agree. One at a time: a second one in the same statement, or
// while a named one lives, waits for ever on the same mutex. Copy what you keep: a reference taken
// through it is not guarded once it is gone (a range-for over `x.state()->...` loses the lock
// before the loop body runs). Never wait for the other thread while holding one.

#include <mutex>

namespace tarvik::sim {

template <typename T> class Locked {
public:
    Locked(std::mutex &mutex, T &object) : m_lock(mutex), m_object(object) {}

    T *operator->() const { return &m_object; }
    T &operator*() const { return m_object; }

private:
    std::unique_lock<std::mutex> m_lock;
    T &m_object;
};

} // namespace tarvik::sim
