/*
 * Adds a lead_name column to a simple CSV text by reading each row's second field as a lead
 * number. Lines are split at '\n'. The first line gets the header ",lead_name" and every later
 * line gets the name of its lead, quoted when needed, or an empty field.
 */
#include "results/lead_name_column.h"

#include <charconv>

namespace tracemark {

namespace {

std::string csvField(const std::string& text) {
    // A text holding a comma, a quote, CR or LF is wrapped in quotes with each inner quote
    // doubled: a"b becomes "a""b". Any other text is returned as it is.
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

std::string withLeadNameColumn(const std::string& csv, const std::vector<std::string>& names) {
    if (names.empty()) return csv;
    std::string out;
    out.reserve(csv.size() + csv.size() / 4);
    bool header = true;
    // A last line without '\n' is still read. A trailing '\n' moves from to csv.size() and ends
    // the loop without an extra empty row.
    for (std::size_t from = 0; from < csv.size();) {
        std::size_t end = csv.find('\n', from);
        if (end == std::string::npos) end = csv.size();
        const std::string line = csv.substr(from, end - from);
        from = end + 1;
        out += line;
        if (header) {
            out += ",lead_name\n";
            header = false;
            continue;
        }
        // The lead is parsed from the text between the first and second comma, so the row
        // "3,2,..." gives lead 2. If there is no second comma or the digits fail to parse, lead
        // stays 0.
        const std::size_t first = line.find(','), second = line.find(',', first + 1);
        int lead = 0;
        if (first != std::string::npos && second != std::string::npos)
            std::from_chars(line.data() + first + 1, line.data() + second, lead);
        out += ',';
        // An out-of-range lead, including 0, gets an empty field but still its comma, so the
        // column count stays even.
        if (lead >= 1 && lead <= static_cast<int>(names.size()))
            out += csvField(names[static_cast<std::size_t>(lead - 1)]);
        out += '\n';
    }
    return out;
}

}  // namespace tracemark
