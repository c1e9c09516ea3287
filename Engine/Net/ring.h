#pragma once
// A first-in first-out queue on one growing array: nothing is allocated until the first push (a
// std::deque allocates a block as it is made, and a server makes a connection's three queues for
// every peer of a connection burst), and its elements are indexed from the front.
#include <cstddef>
#include <utility>
#include <vector>

namespace eng::net {

template <class T>
class Ring {
public:
    bool empty() const { return count_ == 0; }
    size_t size() const { return count_; }
    T& front() { return slots_[head_]; }
    const T& front() const { return slots_[head_]; }
    T& operator[](size_t i) { return slots_[(head_ + i) & (slots_.size() - 1)]; }
    const T& operator[](size_t i) const { return slots_[(head_ + i) & (slots_.size() - 1)]; }

    template <class... Args>
    T& emplace_back(Args&&... args) {
        if (count_ == slots_.size()) grow();
        T& slot = slots_[(head_ + count_) & (slots_.size() - 1)];
        slot = T(std::forward<Args>(args)...);
        ++count_;
        return slot;
    }
    void push_back(T value) { emplace_back(std::move(value)); }
    // The slot is emptied, so what it held is let go now; a large array is let go once empty.
    void pop_front() {
        slots_[head_] = T();
        head_ = (head_ + 1) & (slots_.size() - 1);
        if (--count_ == 0 && slots_.size() > kKeep) {
            slots_ = {};
            head_ = 0;
        }
    }

private:
    static constexpr size_t kKeep = 64;

    // Capacity stays a power of two, so an index wraps with a mask.
    void grow() {
        std::vector<T> bigger(slots_.empty() ? 8 : slots_.size() * 2);
        for (size_t i = 0; i < count_; ++i) bigger[i] = std::move((*this)[i]);
        slots_.swap(bigger);
        head_ = 0;
    }

    std::vector<T> slots_;
    size_t head_ = 0;
    size_t count_ = 0;
};

}  // namespace eng::net
