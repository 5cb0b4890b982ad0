// Which of a log's fields the fuel table reads, and their columns.
//
//   FindTableFields(log, choice, f, problem)   each field the choice names, else the first of
//                        its usual names the log has: the measured value (WB AFR, AFR, AFR1;
//                        in lambda WB Lambda, Lambda, Lambda1), across (RPM), up (MAP, Load,
//                        FuelLoad, TPS), the target (AFR Target, AFRTarget, Lambda Target; none
//                        with a constant), and what the filters read, where the log has them.
//                        False with the reason and the log's fields when one that must be is not
//   ReadTableColumns(log, f, lambda, c)   their columns, the target in the units worked in (a
//                        target field whose name holds "lambda" is in lambda, any other in
//                        air-fuel ratio, converted by 14.7); without a target field, c.target is
//                        left for the caller's constant
//   FieldNames(log, fields)   the names of those that are there, comma-separated
// The wideband's Warmup and Offline fields are those beside its reading, with the same start:
// "WB Warmup" for "WB AFR".
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "log/merge/ecu_log.h"
#include "log/table/table_rows.h"
#include "log/table/table_where.h"

struct FieldChoice {
    std::string afr, lambda_field, x, y, target_field;
    bool lambda = false, constant_target = false;
    const std::vector<WhereCondition>* where = nullptr;
};

struct TableFields {
    int value = -1, x = -1, y = -1, target = -1;
    int warmup = -1, offline = -1, clt = -1, rpm = -1, tps = -1, tps_rate = -1;
    int accel = -1, engine = -1, dfco = -1, pw = -1;
    std::vector<int> where;
};

bool FindTableFields(const EcuLog& log, const FieldChoice& choice, TableFields& f, std::string& problem);
void ReadTableColumns(const EcuLog& log, const TableFields& f, bool lambda, TableColumns& c);
std::string FieldNames(const EcuLog& log, std::initializer_list<int> fields);
