// An engine computer's (ECU's) log, read so that it can be written out again unchanged with
// fields of ours added to every row.
//
//   ReadEcuLog(path, log, problem)  the whole file: the binary log "MLVLG" (version 1 or 2), the
//                                   tab-separated text log (.msl) or CSV with a time column in
//                                   seconds. False with the reason (which byte or line, which
//                                   field) when it cannot be read; a record cut short at the end
//                                   is left out and log.warning says so; log.notes says what was
//                                   taken on a rule worth knowing (a type not known, CSV's
//                                   dialect, the zone CST)
//   EcuValue(log, row, field)       a row's value of a field as a number (NaN when empty or not
//                                   a number; a bit field's, its unsigned value)
//   EcuCells(log, row, cells)      a row's values as text: a text log's cells as they are, a
//                                  binary log's values with their fields' digits (bit fields and
//                                  types not known as unsigned numbers, empty past 8 bytes)
//   EcuCellNumber(cell, value)     a cell's text as a number, blanks and quotes around it left
//                                  out; false when it is empty or not a whole finite number
//   EcuCellValue(log, cell, value)  the same, in the log's way of writing numbers (a decimal
//                                   comma where its separator is the semicolon)
//   EcuCellText(cell)              a text log's cell as the text it holds: blanks around it left
//                                  out, a quoted one's quotes taken off and its doubled quotes one
//   EcuNoteText(log, piece)        what a piece that is no row holds: a text line, a marker's text
//   EcuInfoLines(log)              the information lines at the head (without quotes)
//   FindEcuField(log, name)         the field's index, -1 when there is none (names compare
//                                   exactly, then regardless of case)
//   EcuFieldList(log)               the fields' names, comma-separated, for messages
//   EcuShown(text)                  a text from the log, as messages print it: control
//                                   characters as '?', and a long one cut (saying how long the
//                                   rest was)
//   SetEcuUtcOffset(log, offset_s)  the start taken from the text log's Capture Date in the
//                                   offset given, whatever its zone says; false when it has no date
// The file is kept whole in log.data; log.pieces cut it into what the writer copies: each row of
// data (where our values go in, and what follows them) and everything else (header, notes,
// markers) in file order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "log/common/log_format.h"

// How a binary log's field is read: a number (value = (raw + transform) x scale), a bit field
// (its raw unsigned value), or a type not known here (its bytes as an unsigned number).
enum class EcuFieldKind { kScalar, kBits, kUnknown };

struct EcuField {
    std::string name, units;
    EcuFieldKind kind = EcuFieldKind::kScalar;
    uint32_t bit_names_at = 0;  // a bit field's: the file byte its bits' names begin at
    // The binary log's definition: type code, bytes in a record, offset among the record's
    // values, value = (raw + transform) x scale, digits shown.
    uint8_t type = 0;
    int size = 0;
    int offset = 0;
    float scale = 1, transform = 0;
    int8_t digits = 0;
};

// One stretch of the file. A row's values of ours go in at `at + length`, before its last
// `tail` bytes (a text line's end, a binary record's checksum) are copied.
struct EcuPiece {
    size_t at, length, tail;
    int64_t row;  // the data row it holds, -1 for bytes copied as they are
};

struct EcuLog {
    LogFormat format = LogFormat::kCsv;
    std::string data;  // the whole file
    std::vector<EcuField> fields;
    int time_field = -1;
    std::vector<double> times_s;     // each data row's time, as the log says it
    std::vector<EcuPiece> pieces;    // from the end of the header (data_start) on
    std::vector<size_t> row_pieces;  // the piece of each data row
    // The wall-clock time of the first row, when the log carries one.
    bool has_start = false;
    int64_t start_unix_us = 0;
    std::string no_start;  // why there is none
    std::string warning;
    std::vector<std::string> notes;  // what was read in a way worth saying (one line each)
    size_t data_start = 0;           // the first row's byte: what comes before is the header
    // Binary log: version, and where the header's parts are.
    int version = 0;
    size_t definitions_end = 0, info_start = 0;
    int record_length = 0;
    // Text log: the separator, the lines of names and units (offsets of their ends, before the
    // line end), the end of the information lines at the top (where a note of ours can go).
    char separator = ',';
    bool decimal_comma = false;
    size_t names_end = 0, units_end = 0, info_end = 0;
    bool has_units = false, quoted_names = false;
    // The Capture Date's clock reading taken as UTC, and whether there is one, for an offset
    // given by hand.
    bool has_date = false;
    int64_t date_us = 0;
};

bool ReadEcuLog(const std::string& path, EcuLog& log, std::string& problem);
double EcuValue(const EcuLog& log, size_t row, int field);
void EcuCells(const EcuLog& log, size_t row, std::vector<std::string>& cells);
bool EcuCellNumber(const std::string& cell, double& value);
bool EcuCellValue(const EcuLog& log, const std::string& cell, double& value);
std::string EcuCellText(const std::string& cell);
std::string EcuNoteText(const EcuLog& log, const EcuPiece& piece);
std::vector<std::string> EcuInfoLines(const EcuLog& log);
int FindEcuField(const EcuLog& log, const std::string& name);
std::string EcuFieldList(const EcuLog& log);
std::string EcuShown(const std::string& text);
bool SetEcuUtcOffset(EcuLog& log, int offset_s);

// The two kinds' own readers and values, for ReadEcuLog and EcuValue.
bool ReadMlgLog(EcuLog& log, std::string& problem);
bool ReadTextLog(EcuLog& log, std::string& problem);
double MlgValue(const EcuLog& log, size_t row, int field);
uint64_t MlgRaw(const EcuLog& log, size_t row, int field);  // a value's bytes (8 at most) as a number
double TextValue(const EcuLog& log, size_t row, int field);
void TextCells(const EcuLog& log, size_t row, std::vector<std::string>& cells);
