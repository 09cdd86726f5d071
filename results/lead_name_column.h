#pragma once
// The lead's name beside its number in the export's CSV tables: a column
// lead_name added at the end of the marks table and of the pages table, when
// the recording's sidecar names the leads (without names the tables stay as
// they are).

#include <string>
#include <vector>

namespace tracemark {

/// csv (a header, then rows whose second field is the lead, from 1; fields
/// never quoted) with the column lead_name added at the end of every line:
/// names[lead - 1], quoted as CSV quotes a field when it holds a comma, a
/// quote or a line end; empty for a lead past names. names empty: csv as it is.
std::string withLeadNameColumn(const std::string& csv, const std::vector<std::string>& names);

}  // namespace tracemark
