#pragma once
// Workbooks: tab-separated text tables of the client ("Weapon.kst"). The first non-empty line
// names the columns; every later non-empty line is a row. Cells are trimmed.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kv1::data {

class Workbook {
public:
    static constexpr size_t max_columns = 256;
    static constexpr size_t max_rows = 100000;

    // Decodes the bytes (decode_text) and splits them; empty with an error text when there is
    // no header or a limit is passed.
    static std::optional<Workbook> parse(std::span<const uint8_t> bytes, std::string* error);

    const std::vector<std::string>& columns() const { return columns_; }
    size_t row_count() const { return rows_.size(); }
    // The column named so (ASCII case ignored), or -1.
    int column(std::string_view name) const;
    // A cell; "" past the end of a short row or for a bad index.
    const std::string& cell(size_t row, int column) const;
    // The first row whose first cell equals the key (ASCII case ignored), or -1.
    int find_row(std::string_view key) const;

private:
    std::vector<std::string> columns_;
    std::vector<std::vector<std::string>> rows_;
};

}  // namespace kv1::data
