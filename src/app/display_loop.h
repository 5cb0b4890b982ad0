// The display loop: one frame received, shown and answered per pass.
//
//   StartDisplay()    opens the surface (false when it cannot be opened; nothing is drawn),
//                     draws the air-fuel screen, sets the loop's starting values
//   RunDisplayPass()  one pass: receive a frame; indicators; in an online pass convert,
//                     refresh the readout every sixth online pass, plot, show the supply,
//                     pause 100 ms, count, restart the chart at the right edge; then at most
//                     one key: P prints, L/A switch units and redraw the screen, Esc ends
//   RunDisplay()      StartDisplay, passes until Esc, CloseSurface. Returns the exit code
//                     (exit_codes.h): kExitAfterEsc, kExitScreenLost when the display had been
//                     lost (the platform's Esc), kExitNoScreen when the surface cannot be
//                     opened, kExitBreak on a break request (the surface is then left as it is)
//   DisplayClosed()   the last RunDisplay ended through its close (Esc or a lost display)
//   LastKey           the character read most recently; written only here
#pragma once

#include <cstdint>

inline constexpr int32_t kPassPauseMs = 100;
inline constexpr uint8_t kEscKey = 27;

enum class PassOutcome { kGoOn, kEsc, kBreak };

extern uint8_t LastKey;

void ResetDisplayLoopState();

bool StartDisplay();
PassOutcome RunDisplayPass();
int RunDisplay();
bool DisplayClosed();
