#pragma once
#include <functional>
#include <string>
#include <vector>

#include "expected_rows.h"
#include "typed_records.h"

namespace pipeval::agreement {

using Report = std::function<void(std::size_t record, const std::string& what, const std::string& expected,
                                  const std::string& found)>;

// Writes the records as a CSV list (header MAOP,D,t,SMYS,F,d,L), runs
// `binary assess LIST -o OUT` and returns its output rows by column name.
// Reports, through `report`, an exit status other than 0 (1 with a refused field), a row count that
// differs, and input fields not written back as they were; counts in
// `trimmedFields` those written back without their surrounding spaces.
std::vector<Row> assessWithBatch(const std::string& binary, const std::vector<TypedRecord>& records,
                                 const std::string& scratch, const Report& report, std::size_t& trimmedFields);

// The same list through `binary assess --format jsonl`: one object per
// record, null read as an empty field and true/false as their names.
std::vector<Row> assessWithBatchJsonl(const std::string& binary, const std::vector<TypedRecord>& records,
                                      const std::string& scratch, const Report& report);

// True when a record has a field that the reader refuses (the list's exit status is then 1).
bool anyRefused(const std::vector<TypedRecord>& records);

// Runs a command (args[0] a path) and returns its exit status; its standard
// error goes to the file `errors` when one is named.
int runCommand(const std::vector<std::string>& args, const std::string& errors = "");

// RFC 4180 records of a whole text: quoted fields, doubled quotes, CRLF or LF.
std::vector<std::vector<std::string>> csvRecords(const std::string& text, char delimiter = ',');

}  // namespace pipeval::agreement
