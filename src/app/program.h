// The program: start-up, the display loop, shutdown.
//
//   ResetProgramState()  every program-wide variable back to zero
//   StartUp()            platform ready, state zeroed, sensor line opened, starting values
//                        (ChartValue 147, air-fuel units, report values 0)
//   RunProgram()         StartUp, the display loop; after Esc (or a lost display) the sensor
//                        line is closed (DTR dropped, its own settings back). Returns the display
//                        loop's exit code (exit_codes.h); after kExitNoScreen or kExitBreak the
//                        line is left as it is, DTR on
#pragma once

void ResetProgramState();
void StartUp();
int RunProgram();
