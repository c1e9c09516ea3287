#pragma once
// A host's look-ups of its peers by address and by id, made for every datagram in and every peer
// sent to: keys and pointers in one flat array with linear probing, so a look-up reads one or two
// cache lines instead of a node map's bucket, chain and node. The peers themselves live elsewhere;
// the index only points at them. Keys are mixed with a secret, so that senders who pick their
// ports cannot choose which slots they land in.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace eng::net {

template <class Key, class Value>
class PeerIndex {
public:
    // key_bits turns a key into the 64 bits that are hashed; equal keys give equal bits.
    explicit PeerIndex(uint64_t (*key_bits)(const Key&)) : key_bits_(key_bits) {}

    void set_secret(uint64_t secret) {
        secret_ = secret;
        rebuild(slots_.size());
    }
    size_t size() const { return size_; }

    Value* find(const Key& key) {
        if (size_ == 0) return nullptr;
        for (size_t i = home(key);; i = (i + 1) & mask()) {
            Slot& s = slots_[i];
            if (!s.used) return nullptr;
            if (s.key == key) return &s.value;
        }
    }
    const Value* find(const Key& key) const { return const_cast<PeerIndex*>(this)->find(key); }

    void assign(const Key& key, Value value) {
        if (Value* held = find(key)) {
            *held = value;
            return;
        }
        // At most half full, so that a probe ends soon.
        if (2 * (size_ + 1) > slots_.size()) rebuild(std::max<size_t>(16, 2 * slots_.size()));
        place(key, value);
        ++size_;
    }

    // Later entries of the probe run move back into the gap, so no marker of a removed key is
    // ever needed and every probe still ends at the first empty slot.
    bool erase(const Key& key) {
        if (size_ == 0) return false;
        size_t gap = home(key);
        for (;; gap = (gap + 1) & mask()) {
            if (!slots_[gap].used) return false;
            if (slots_[gap].key == key) break;
        }
        for (size_t next = (gap + 1) & mask(); slots_[next].used; next = (next + 1) & mask()) {
            // An entry may fill the gap when the gap lies between its home slot and where it sits.
            const size_t from_home = (next - home(slots_[next].key)) & mask();
            const size_t from_gap = (next - gap) & mask();
            if (from_home < from_gap) continue;
            slots_[gap] = slots_[next];
            gap = next;
        }
        slots_[gap] = Slot{};
        --size_;
        return true;
    }

    void clear() {
        slots_.clear();
        size_ = 0;
    }

private:
    struct Slot {
        Key key{};
        Value value{};
        bool used = false;
    };

    size_t mask() const { return slots_.size() - 1; }
    size_t home(const Key& key) const {
        const uint64_t mixed = (key_bits_(key) ^ secret_) * 0x9E3779B97F4A7C15ull;
        return size_t(mixed >> (64 - std::countr_zero(slots_.size()))) & mask();
    }
    void place(const Key& key, Value value) {
        size_t i = home(key);
        while (slots_[i].used) i = (i + 1) & mask();
        slots_[i] = Slot{key, value, true};
    }
    void rebuild(size_t capacity) {
        if (capacity == 0) return;
        std::vector<Slot> old(capacity);
        old.swap(slots_);
        for (const Slot& s : old) {
            if (s.used) place(s.key, s.value);
        }
    }

    uint64_t (*key_bits_)(const Key&);
    uint64_t secret_ = 0;
    std::vector<Slot> slots_;  // a power of two in size, or empty
    size_t size_ = 0;
};

}  // namespace eng::net
