// The printed report: seven lines, each ended by CR LF, sent to the printer on P.
//
//   PrintReport()         40 asterisks, the title, a blank line, "Lambda = ", "Air Fuel Ratio  = ",
//                         two blank lines; each line is checked as it goes, and the first failing
//                         line ends the report with one beep
//   CheckPrinterResult()  takes (and clears) the printer's last I/O result; non-zero: Beep and
//                         set PrintAborted
//   Beep()                sounds the bell once
//   FollowReading()       after each converted reading: ReportAfr and ReportLambda take the
//                         values the readout shows (measure/); warm-up frames change neither, so
//                         the paper never disagrees with the screen
//   ReportLine(n)         the text of line n (1..7) with its line end, as it is printed
//
// Who writes what: all variables here are written only by this module.
#pragma once

#include <string>

extern double ReportLambda;
extern double ReportAfr;
extern bool PrintAborted;

void ResetReportState();

void FollowReading();
std::string ReportLine(int n);
void PrintReport();
void CheckPrinterResult();
void Beep();
