#pragma once
// The JSON value (members kept in insertion order), its compact writer and the parser.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace eng::json {

struct Member;

// A vector of one pointer: the count and capacity sit in front of the items, in the same block.
// Every value holds two, so their size weighs on every parsed tree.
template <class T>
class List {
public:
    using value_type = T;
    using size_type = size_t;
    using difference_type = std::ptrdiff_t;
    using reference = T&;
    using const_reference = const T&;
    using pointer = T*;
    using const_pointer = const T*;
    using iterator = T*;
    using const_iterator = const T*;

    List() noexcept = default;
    List(std::initializer_list<T> items) { assign(items.begin(), items.end()); }
    List(const List& other) { assign(other.begin(), other.end()); }
    List(List&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
    List& operator=(const List& other) {
        if (this != &other) {
            List copy(other);
            swap(copy);
        }
        return *this;
    }
    List& operator=(List&& other) noexcept {
        List gone(std::move(other));
        swap(gone);
        return *this;
    }
    ~List() { release(); }

    void swap(List& other) noexcept { std::swap(block_, other.block_); }

    size_t size() const { return block_ ? block_->size : 0; }
    size_t capacity() const { return block_ ? block_->capacity : 0; }
    bool empty() const { return size() == 0; }
    T* data() { return block_ ? items(block_) : nullptr; }
    const T* data() const { return block_ ? items(block_) : nullptr; }

    T* begin() { return data(); }
    T* end() { return data() + size(); }
    const T* begin() const { return data(); }
    const T* end() const { return data() + size(); }
    const T* cbegin() const { return begin(); }
    const T* cend() const { return end(); }

    T& operator[](size_t i) { return data()[i]; }
    const T& operator[](size_t i) const { return data()[i]; }
    T& at(size_t i) {
        if (i >= size()) throw std::out_of_range("json::List::at");
        return data()[i];
    }
    const T& at(size_t i) const {
        if (i >= size()) throw std::out_of_range("json::List::at");
        return data()[i];
    }
    T& front() { return data()[0]; }
    const T& front() const { return data()[0]; }
    T& back() { return data()[size() - 1]; }
    const T& back() const { return data()[size() - 1]; }

    void reserve(size_t n) {
        if (n > capacity()) regrow(n);
    }
    void shrink_to_fit() {
        if (size() == capacity()) return;
        if (empty()) {
            release();
            return;
        }
        move_into(allocate(size()));
    }
    template <class... Args>
    T& emplace_back(Args&&... args) {
        if (size() == capacity()) {
            // Made in the new block before the old one goes: the arguments may be in it.
            Block* b = allocate(grown(size() + 1));
            T* slot = ::new (static_cast<void*>(items(b) + size())) T(std::forward<Args>(args)...);
            move_into(b);
            ++block_->size;
            return *slot;
        }
        T* slot = ::new (static_cast<void*>(end())) T(std::forward<Args>(args)...);
        ++block_->size;
        return *slot;
    }
    void push_back(const T& v) { emplace_back(v); }
    void push_back(T&& v) { emplace_back(std::move(v)); }
    void pop_back() {
        back().~T();
        --block_->size;
    }
    void clear() {
        for (T& item : *this) item.~T();
        if (block_) block_->size = 0;
    }
    void resize(size_t n) {
        reserve(n);
        while (size() > n) pop_back();
        while (size() < n) emplace_back();
    }
    void assign(size_t n, const T& v) {
        List fresh;
        fresh.regrow(n);
        for (size_t i = 0; i < n; ++i) fresh.emplace_back(v);
        swap(fresh);
    }
    // Allocates once at the range's size.
    template <class It>
    void assign(It first, It last) {
        List fresh;
        fresh.regrow(static_cast<size_t>(std::distance(first, last)));
        for (; first != last; ++first) fresh.emplace_back(*first);
        swap(fresh);
    }
    T* erase(const T* pos) { return erase(pos, pos + 1); }
    T* erase(const T* first, const T* last) {
        if (first == last) return begin() + (first - begin());
        T* to = begin() + (first - begin());
        T* from = begin() + (last - begin());
        T* const stop = end();
        T* const at = to;
        for (; from != stop; ++from, ++to) *to = std::move(*from);
        while (end() != to) pop_back();
        return at;
    }

private:
    struct Block {
        uint32_t size;
        uint32_t capacity;
    };
    Block* block_ = nullptr;

    static T* items(Block* b) { return reinterpret_cast<T*>(b + 1); }
    static const T* items(const Block* b) { return reinterpret_cast<const T*>(b + 1); }

    size_t grown(size_t need) const {
        size_t c = capacity() ? capacity() * 2 : 4;
        return c < need ? need : c;
    }
    // Room for n items; the count stays within 32 bits.
    static Block* allocate(size_t n) {
        static_assert(alignof(T) <= alignof(std::max_align_t) && sizeof(Block) % alignof(T) == 0);
        if (n > UINT32_MAX || n > (SIZE_MAX - sizeof(Block)) / sizeof(T)) throw std::length_error("json::List");
        Block* b = static_cast<Block*>(::operator new(sizeof(Block) + n * sizeof(T)));
        b->size = 0;
        b->capacity = static_cast<uint32_t>(n);
        return b;
    }
    void regrow(size_t n) {
        if (n == 0) return;
        move_into(allocate(n));
    }
    // Moves the items to b, which takes the old block's place.
    void move_into(Block* b) {
        if (block_) {
            T* to = items(b);
            for (T& item : *this) {
                ::new (static_cast<void*>(to++)) T(std::move(item));
                item.~T();
            }
            b->size = block_->size;
            ::operator delete(block_);
        }
        block_ = b;
    }
    void release() {
        if (!block_) return;
        clear();
        ::operator delete(block_);
        block_ = nullptr;
    }
};

struct Value {
    enum Kind : uint8_t { Null = 0, Bool = 1, Number = 2, String = 3, Array = 4, Object = 5 };

    uint8_t kind = Null;
    bool boolean = false;
    bool exact = false;  // the integer is the number exactly
    int64_t integer = 0;
    double real = 0;
    std::string text;
    List<Value> elements;
    List<Member> members;

    Value() = default;
    Value(bool b);
    Value(int v);
    Value(unsigned v);
    Value(long v);
    Value(long long v);  // exact
    Value(unsigned long v);
    Value(unsigned long long v);  // above INT64_MAX it cannot be exact
    Value(double v);              // not exact; integer = truncated, clamped to +-9.2e18
    Value(float v);
    Value(const char* s);  // null gives the empty string
    Value(std::string s);
    Value(std::string_view s);

    // Defined below, where Member is complete.
    Value(const Value&);
    Value(Value&&) noexcept;
    Value& operator=(const Value&);
    Value& operator=(Value&&) noexcept;
    ~Value();

    static Value array();
    static Value object();

    bool is_null() const { return kind == Null; }
    bool is_bool() const { return kind == Bool; }
    bool is_number() const { return kind == Number; }
    bool is_string() const { return kind == String; }
    bool is_array() const { return kind == Array; }
    bool is_object() const { return kind == Object; }

    bool as_bool(bool def = false) const;
    int64_t as_int(int64_t def = 0) const;
    uint64_t as_uint(uint64_t def = 0) const;
    double as_double(double def = 0) const;
    std::string as_string(std::string_view def = {}) const;

    bool has(std::string_view key) const;
    const Value& get(std::string_view key) const;  // the shared null when missing
    const Value& at(size_t index) const;           // the shared null when out of range
    size_t size() const;                           // elements or members; 0 otherwise

    Value& member(std::string_view key);  // null becomes an object; appends when missing
    Value& operator[](const char* key);
    Value& operator[](std::string_view key);
    Value& operator[](int) = delete;  // index access is at()
    Value& push(Value v);             // null becomes an array

    Value copy() const;                     // deep
    bool equals(const Value& other) const;  // kinds, values, elements and members in order

    void write(std::string& out) const;
    std::string dump() const;
};

struct Member {
    std::string key;
    Value value;
};

inline Value::Value(const Value&) = default;
inline Value::Value(Value&&) noexcept = default;
inline Value& Value::operator=(const Value&) = default;
inline Value& Value::operator=(Value&&) noexcept = default;
inline Value::~Value() = default;

inline Value::Value(int v) : Value(static_cast<long long>(v)) {}
inline Value::Value(unsigned v) : Value(static_cast<long long>(v)) {}
inline Value::Value(long v) : Value(static_cast<long long>(v)) {}
inline Value::Value(unsigned long v) : Value(static_cast<unsigned long long>(v)) {}
inline Value::Value(float v) : Value(static_cast<double>(v)) {}
inline Value::Value(std::string_view s) : Value(std::string(s)) {}

inline Value& Value::operator[](const char* key) { return member(key); }
inline Value& Value::operator[](std::string_view key) { return member(key); }
inline Value Value::copy() const { return *this; }

// The shared, never-changed null value.
const Value& null_value();

void write_string(std::string& out, std::string_view text);

// depth_limit: every caller passes 64.
bool parse(std::string_view text, Value& out, std::string* error = nullptr, int depth_limit = 64);

}  // namespace eng::json
