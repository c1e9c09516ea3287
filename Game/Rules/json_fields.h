#pragma once
// The JSON forms of records. A record lists its members once, for both directions:
//     template <class Io> void fields(Io& io, Fields<Io, Day> d) { io.field("sp", d.sp); ... }
// JsonWriter puts each member into an object. JsonReader reads each member over the record, so
// the value already there is the member's default: missing members take it, and lenient readers
// take it for a member of the wrong kind where strict ones refuse with a reason.
//
// Field lists live in namespace lkv::detail, where the list members find them by argument lookup.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "Engine/Core/json.h"

namespace lkv::detail {

template <class Io, class T>
using Fields = std::conditional_t<Io::kReads, T&, const T&>;

class JsonWriter {
public:
    static constexpr bool kReads = false;

    eng::json::Value take() { return std::move(object_); }

    // Numbers, true or false, and texts, as they are.
    template <class T>
    void field(std::string_view key, const T& value) {
        object_[key] = value;
    }
    // A 16-bit number written as its signed reading when as_signed is set.
    void either_sign(std::string_view key, uint16_t value, bool as_signed);
    // Every item, each an object of its own members; the limit is the reader's.
    template <class T>
    void list(std::string_view key, const std::vector<T>& items, size_t /*limit*/) {
        eng::json::Value out = eng::json::Value::array();
        for (const T& item : items) {
            JsonWriter w;
            fields(w, item);
            out.push(w.take());
        }
        object_[key] = std::move(out);
    }

private:
    eng::json::Value object_ = eng::json::Value::object();
};

class JsonReader {
public:
    static constexpr bool kReads = true;

    // A value that is not an object reads as one without members. The first failure's reason goes
    // to error, when given.
    JsonReader(const eng::json::Value& object, bool strict, std::string* error)
        : object_(object), own_{strict, error}, outcome_(&own_) {}
    JsonReader(const JsonReader&) = delete;
    JsonReader& operator=(const JsonReader&) = delete;

    // No member refused so far, here or in the objects of its lists.
    bool ok() const { return outcome_->ok; }

    // An unsigned number held to its type's width, fractions truncated; as the JSON value reads
    // unsigned numbers, a negative one gives the default.
    template <std::unsigned_integral T>
        requires(!std::same_as<T, bool>)
    void field(std::string_view key, T& value) {
        value = static_cast<T>(number(key, value, std::numeric_limits<T>::max()));
    }
    void field(std::string_view key, bool& value);
    void field(std::string_view key, std::string& value);
    // Either sign's reading of a 16-bit number, -32768..65535, held to that range.
    void either_sign(std::string_view key, uint16_t& value, bool as_signed);
    // A list member replaces the items; at most limit elements are looked at. Elements that are not
    // objects are refused, or skipped by a lenient reader.
    template <class T>
    void list(std::string_view key, std::vector<T>& items, size_t limit) {
        const eng::json::Value* elements = member(key, eng::json::Value::Array, "a list");
        if (!elements) return;
        items.clear();
        for (size_t i = 0; i < elements->size() && i < limit && ok(); ++i) {
            const eng::json::Value& element = elements->at(i);
            if (!element.is_object()) {
                if (outcome_->strict) fail("\"" + std::string(key) + "\" holds something other than objects.");
                continue;
            }
            JsonReader inner(element, *outcome_);
            fields(inner, items.emplace_back());
        }
    }

private:
    struct Outcome {
        bool strict;
        std::string* error;
        bool ok = true;
    };

    JsonReader(const eng::json::Value& object, Outcome& outcome) : object_(object), own_{}, outcome_(&outcome) {}

    // The member when it is of the kind; null when missing or of another kind (refused when strict).
    const eng::json::Value* member(std::string_view key, uint8_t kind, const char* what);
    uint64_t number(std::string_view key, uint64_t def, uint64_t max);
    void fail(std::string reason);

    const eng::json::Value& object_;
    Outcome own_;
    Outcome* outcome_;
};

// The members of a record as a JSON object.
template <class T>
eng::json::Value write_json(const T& record) {
    JsonWriter w;
    fields(w, record);
    return w.take();
}

// Reads the members of value over record (see JsonReader); false when a strict reader refused one.
template <class T>
bool read_json(const eng::json::Value& value, T& record, bool strict, std::string* error) {
    JsonReader r(value, strict, error);
    fields(r, record);
    return r.ok();
}

// A whole configuration, strictly, over start: false with not_object or the refusal's reason, out
// untouched; otherwise out becomes the normalised result.
template <class T>
bool read_config_json(const eng::json::Value& value, T start, T& out, const char* not_object, std::string* error) {
    if (!value.is_object()) {
        if (error) *error = not_object;
        return false;
    }
    if (!read_json(value, start, true, error)) return false;
    start.normalize();
    out = std::move(start);
    return true;
}

}  // namespace lkv::detail
