// The line a merged log carries in its header, written by merge and read back by plot.
//
//   MergeNote(prefix, captures, offset_s, how, lag_s)   the line: where our fields come from
//                                   (each capture's name and device), the offset (and how it
//                                   was found), the lag
//   NotedOffset(log, offset_s)      the offset a merged log's header line gives; false when it
//                                   has none (not merged, or CSV, which has no place for it)
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "log/merge/ecu_log.h"

std::string MergeNote(const std::string& prefix, const std::vector<std::pair<std::string, std::string>>& captures,
                      double offset_s, const std::string& how, double lag_s);
bool NotedOffset(const EcuLog& log, double& offset_s);
