/*
 * Turns tab-separated text into a header and rows of strings, then answers look-ups on them.
 * parse() fills a local table and hands it out only when the whole text passed the limits. Rows
 * keep their own length, and cell() makes up for short ones. It also takes the -1 of column() or
 * find_row() as it comes, answering with the empty string.
 */
#include "Game/Data/Archives/workbook.h"

#include "Engine/Core/error.h"
#include "Engine/Core/strings.h"
#include "Game/Data/Archives/keys.h"

namespace kv1::data {

std::optional<Workbook> Workbook::parse(std::span<const uint8_t> bytes, std::string* error) {
    // The line and cell views point into this string, so it must outlive the loop.
    std::string text = decode_text(bytes);
    Workbook book;
    bool header = true;
    std::string_view rest = text;
    while (!rest.empty()) {
        // Lines are cut by hand: trimming a whole line would shift a row whose first cells are empty.
        size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (eng::trim(line).empty()) continue;
        std::vector<std::string_view> cells = eng::split(line, '\t');
        if (cells.size() > max_columns) {
            eng::assign_error(error, "a workbook line has too many columns");
            return std::nullopt;
        }
        std::vector<std::string> row(cells.begin(), cells.end());
        if (header) {
            book.columns_ = std::move(row);
            header = false;
            continue;
        }
        // Tested before adding, so exactly max_rows rows fit; the header is not counted.
        if (book.rows_.size() >= max_rows) {
            eng::assign_error(error, "the workbook has too many rows");
            return std::nullopt;
        }
        book.rows_.push_back(std::move(row));
    }
    if (header) {
        eng::assign_error(error, "the workbook is empty");
        return std::nullopt;
    }
    return book;
}

int Workbook::column(std::string_view name) const {
    for (size_t i = 0; i < columns_.size(); ++i) {
        // With duplicate names the leftmost column wins.
        if (eng::iequals(columns_[i], name)) return int(i);
    }
    return -1;
}

const std::string& Workbook::cell(size_t row, int column) const {
    // Static, because the returned reference must outlive the call.
    static const std::string empty;
    if (row >= rows_.size() || column < 0 || size_t(column) >= rows_[row].size()) return empty;
    return rows_[row][size_t(column)];
}

int Workbook::find_row(std::string_view key) const {
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (!rows_[i].empty() && eng::iequals(rows_[i][0], key)) return int(i);
    }
    return -1;
}

}  // namespace kv1::data
