// The printed report: see report.h.
#include "print/report.h"

#include "measure/number_text.h"
#include "measure/reading.h"
#include "platform/platform.h"

double ReportLambda;
double ReportAfr;
bool PrintAborted;

namespace {

constexpr int kReportLines = 7;
int PrinterResult;  // the I/O result of the last line, until it is read

}  // namespace

void ResetReportState() {
    ReportLambda = 0;
    ReportAfr = 0;
    PrintAborted = false;
    PrinterResult = 0;
}

void FollowReading() {
    if (SensorWarmingUp()) return;
    ReportAfr = ReadoutAfr();
    ReportLambda = ReadoutLambda();
}

std::string ReportLine(int n) {
    std::string line;
    switch (n) {
        case 1: line = std::string(40, '*'); break;
        case 2: line = "          UEGO AIR FUEL RATIO"; break;
        case 3: line = "    "; break;
        // Two decimals, rounded half away from zero.
        case 4: line = "    Lambda = " + FixedText(ReportLambda, 2); break;
        case 5: line = "    Air Fuel Ratio  = " + FixedText(ReportAfr, 2); break;
        case 6:
        case 7: line = "        "; break;
        default: return "";
    }
    return line + "\r\n";
}

void PrintReport() {
    PrintAborted = false;
    for (int n = 1; n <= kReportLines; ++n) {
        const std::string line = ReportLine(n);
        PrinterResult = PrinterWriteLine(line.data(), line.size());
        CheckPrinterResult();
        if (PrintAborted) return;
    }
}

void CheckPrinterResult() {
    const int result = PrinterResult;
    PrinterResult = 0;
    if (result == 0) return;
    Beep();
    PrintAborted = true;
}

void Beep() { ConsoleBell(); }
