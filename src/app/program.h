// The program: start-up, the display loop, shutdown.
//
//   ResetProgramState()  every program-wide variable back to zero
//   StartUp()            platform ready, state zeroed, sensor line opened, starting values
//                        (ChartValue 147, air-fuel units, report values 0)
//   RunProgram()         StartUp, the display loop;
//                        after Esc the line's DTR is dropped. Returns the exit code: 0 after
//                        Esc, 1 when the screen cannot be opened, 255 after a break request
//                        (neither of those two drops DTR)
#pragma once

void ResetProgramState();
void StartUp();
int RunProgram();
