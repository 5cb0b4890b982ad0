// The program: see program.h.
#include "app/program.h"

#include "app/display_loop.h"
#include "app/mode.h"
#include "display/live.h"
#include "display/surface.h"
#include "link/frame_receiver.h"
#include "link/sensor_line.h"
#include "measure/reading.h"
#include "platform/platform.h"
#include "print/report.h"

bool LambdaMode;

void ResetProgramState() {
    LambdaMode = false;
    ResetSensorLineState();
    ResetFrameReceiverState();
    ResetReadingState();
    ResetSurface();
    ResetLiveState();
    ResetReportState();
    ResetDisplayLoopState();
}

void StartUp() {
    PlatformStart();
    ResetProgramState();
    OpenSensorLine();
    ChartValue = kStartChartValue;
    LambdaMode = false;
    Offline = false;
    ReportLambda = 0;
    ReportAfr = 0;
}

int RunProgram() {
    StartUp();
    const int code = RunDisplay();
    if (code == 0) CloseSensorLine();
    return code;
}
