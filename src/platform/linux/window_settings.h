// The window's settings, and the other switches of the display, from the environment, read
// without a window so they can be tested
// alone. A value that cannot be used is warned of in one line and the nearest sound choice
// taken; an unset or empty one takes the default quietly.
//
//   ChooseScale(text, fitting, screen_w, screen_h, warning)   UEGO_SCALE: a whole number from 1
//       up; a larger one than fitting (the largest whose window fits the screen) gives fitting,
//       as does no value or a malformed one; "fit" (any case) gives 0: the picture fills the
//       window, at fractional scales too
//   ChooseSwitch(name, text, by_default, warning)   a switch such as UEGO_FULLSCREEN (off by
//       default) or UEGO_BELL_TONE (on): 1/0, yes/no, true/false, on/off in any case; anything
//       else is by_default, warned of under name
//
// warning is left alone when there is nothing to say, else set to the line (with its newline).
#pragma once

#include <string>

int ChooseScale(const char* text, int fitting, int screen_w, int screen_h, std::string* warning);
bool ChooseSwitch(const char* name, const char* text, bool by_default, std::string* warning);
