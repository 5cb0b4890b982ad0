// The fuel table's --where: see table_where.h.
#include "log/table/table_where.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

struct OpName {
    const char* text;
    WhereOp op;
};

// Two-character operators first, so that "<=" is not read as "<" and "=5".
constexpr OpName kOps[] = {
    {"<=", WhereOp::kLessOrEqual}, {">=", WhereOp::kGreaterOrEqual},
    {"==", WhereOp::kEqual},       {"!=", WhereOp::kNotEqual},
    {"<", WhereOp::kLess},         {">", WhereOp::kGreater},
};

std::string Trimmed(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
    return s.substr(a, b - a);
}

// The pieces between the words "and", blanks around them as written.
std::vector<std::string> Conditions(const std::string& text) {
    std::vector<std::string> parts;
    size_t from = 0, at = 0;
    while ((at = text.find("and", at)) != std::string::npos) {
        const bool alone = at > 0 && (text[at - 1] == ' ' || text[at - 1] == '\t') && at + 3 < text.size() &&
                           (text[at + 3] == ' ' || text[at + 3] == '\t');
        if (alone) {
            parts.push_back(text.substr(from, at - from));
            from = at + 3;
        }
        at += 3;
    }
    parts.push_back(text.substr(from));
    return parts;
}

bool ParseCondition(const std::string& part, WhereCondition& c, std::string& fault) {
    const std::string text = Trimmed(part);
    if (text.empty()) {
        fault = "a condition is missing (FIELD OP NUMBER, joined by 'and')";
        return false;
    }
    const size_t at = text.find_first_of("<>=!");
    if (at == std::string::npos) {
        fault = "'" + text + "' has no operator (< <= > >= == !=)";
        return false;
    }
    const OpName* found = nullptr;
    for (const OpName& o : kOps) {
        if (text.compare(at, std::char_traits<char>::length(o.text), o.text) == 0) {
            found = &o;
            break;
        }
    }
    if (found == nullptr) {
        const size_t end = text.find_first_not_of("<>=!", at);
        fault = std::string("'").append(text, at, end - at).append("' is not an operator (< <= > >= == !=)");
        return false;
    }
    c.field = Trimmed(text.substr(0, at));
    c.op = found->op;
    if (c.field.empty()) {
        fault = "no field before '" + std::string(found->text) + "'";
        return false;
    }
    const std::string number = Trimmed(text.substr(at + std::char_traits<char>::length(found->text)));
    char* end = nullptr;
    c.number = std::strtod(number.c_str(), &end);
    if (number.empty() || end != number.c_str() + number.size() || !std::isfinite(c.number)) {
        fault = number.empty() ? "no number after '" + c.field + " " + found->text + "'"
                               : "'" + number + "' is not a number";
        return false;
    }
    return true;
}

}  // namespace

bool ParseWhere(const std::string& text, std::vector<WhereCondition>& where, std::string& fault) {
    where.clear();
    for (const std::string& part : Conditions(text)) {
        WhereCondition c;
        if (!ParseCondition(part, c, fault)) return false;
        where.push_back(c);
    }
    return true;
}

bool WhereHolds(const WhereCondition& c, double v) {
    if (std::isnan(v)) return false;
    switch (c.op) {
        case WhereOp::kLess: return v < c.number;
        case WhereOp::kLessOrEqual: return v <= c.number;
        case WhereOp::kGreater: return v > c.number;
        case WhereOp::kGreaterOrEqual: return v >= c.number;
        case WhereOp::kEqual: return v == c.number;
        case WhereOp::kNotEqual: return v != c.number;
    }
    return false;
}

std::string WhereText(const std::vector<WhereCondition>& where) {
    std::string text;
    for (const WhereCondition& c : where) {
        if (!text.empty()) text += " and ";
        const char* op = "";
        for (const OpName& o : kOps) {
            if (o.op == c.op) op = o.text;
        }
        char number[32];
        std::snprintf(number, sizeof number, "%.10g", c.number);
        text += c.field + " " + op + " " + number;
    }
    return text;
}
