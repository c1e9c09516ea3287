#pragma once
// The JSON value (members kept in insertion order), its compact writer and the parser.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace eng::json {

struct Member;

struct Value {
    enum Kind : uint8_t { Null = 0, Bool = 1, Number = 2, String = 3, Array = 4, Object = 5 };

    uint8_t kind = Null;
    bool boolean = false;
    bool exact = false;  // the integer is the number exactly
    int64_t integer = 0;
    double real = 0;
    std::string text;
    std::vector<Value> elements;
    std::vector<Member> members;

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
