#pragma once
// A tab-separated table split into its rows and cells, as a reader of the
// format's description does: a line a row, a tab between two cells, nothing
// quoted. For the tests and fuzz targets that read the events table back.

#include <sstream>
#include <string>
#include <vector>

namespace tracemark::testing {

/// The rows of a tab-separated table, the header first.
inline std::vector<std::vector<std::string>> tsvRows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> cells;
        std::size_t from = 0;
        for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
            cells.push_back(line.substr(from, tab - from));
        cells.push_back(line.substr(from));
        rows.push_back(cells);
    }
    return rows;
}

}  // namespace tracemark::testing
