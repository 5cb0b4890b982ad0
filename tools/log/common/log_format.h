// The formats uego-log writes, one set for every subcommand, and how a format is chosen: by the
// name given with --format, or by an output file's ending. Each subcommand takes the ones it
// can write.
//
//   LogFormatNamed(name, f)   "grid", "csv", "json", "png", "msl" or "mlg"; false for any other
//   LogFormatOfPath(path, f)  by the file's ending (.csv, .msl, .mlg, .png, .json, in any case);
//                             false without one of those
#pragma once

#include <string>

enum class LogFormat { kGrid, kCsv, kJson, kPng, kMsl, kMlg };

bool LogFormatNamed(const std::string& name, LogFormat& f);
bool LogFormatOfPath(const std::string& path, LogFormat& f);
