// The fuel table's --where: one extra condition a row must meet to count.
//
//   ParseWhere(text, where, fault)   "FIELD OP NUMBER", OP one of < <= > >= == !=, several of
//                                    them joined by "and"; false with the word at fault (as
//                                    the user wrote it) when it does not read so
//   WhereHolds(c, value)             the row's value of c.field meets c (a missing value never
//                                    does)
//   WhereText(where)                 the conditions as one line, "MAP > 30 and Gear == 3"
// Field names may hold blanks ("WB AFR > 12"); they are found in the log afterwards.
#pragma once

#include <string>
#include <vector>

enum class WhereOp { kLess, kLessOrEqual, kGreater, kGreaterOrEqual, kEqual, kNotEqual };

struct WhereCondition {
    std::string field;
    WhereOp op = WhereOp::kEqual;
    double number = 0;
};

bool ParseWhere(const std::string& text, std::vector<WhereCondition>& where, std::string& fault);
bool WhereHolds(const WhereCondition& c, double value);
std::string WhereText(const std::vector<WhereCondition>& where);
