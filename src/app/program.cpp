// The program: see program.h.
#include "app/program.h"

#include "app/display_loop.h"
#include "app/exit_codes.h"
#include "display/live.h"
#include "display/surface.h"
#include "link/frame_receiver.h"
#include "link/sensor_line.h"
#include "measure/reading.h"
#include "platform/platform.h"
#include "print/report.h"

void ResetProgramState() {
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
    // The other starting values (on line, report values 0, air-fuel units) are the zeros of
    // the reset.
    ChartValue = kStartChartValue;
}

int RunProgram() {
    StartUp();
    const int code = RunDisplay();
    // The ways out through the loop's close give the line back; a break leaves it as it is.
    if (DisplayClosed()) CloseSensorLine();
    return code;
}
