#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace pipeval::agreement {

// The seven values of one assessment as an operator types them, in the order
// of the prompts: MAOP, D, t, SMYS, F, d, L.
inline constexpr std::array<const char*, 7> kFieldNames = {"MAOP", "D", "t", "SMYS", "F", "d", "L"};
using TypedRecord = std::array<std::string, 7>;

// Random records: realistic pipes, edge values, and records chosen to end in
// each run-time error of each calculation and of each printed value (found
// by trying candidates on the engine). Every text is one the number reader
// accepts, written in a random number form ("1e3", "&H10", ".375", "1170#").
std::vector<TypedRecord> generateRecords(std::size_t count, std::uint64_t seed);

// The values the number reader gives the texts.
std::array<double, 7> readValues(const TypedRecord& record);

// A few records get one field that the reader refuses ("0.3x", "1e400",
// "12.5%"): the field then holds that text, a line end, and the accepted text.
// The interactive program is given both lines (it says "Redo from start" and
// asks again); the list gets the refused text, and the record is invalid there.
void refuseSomeFields(std::vector<TypedRecord>& records, std::uint64_t seed);
std::string refusedText(const std::string& field);   // "" when the field is accepted as it stands
std::string acceptedText(const std::string& field);  // the text the reader accepts

}  // namespace pipeval::agreement
