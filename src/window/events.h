// What the display servers' code tells the window's caller, in the order it happened.
//
//   QueueWindowEvent(event)    one more to report (the oldest are kept when full, and a loss
//                              is always kept)
//   TakeWindowEvent(event)     the oldest not yet reported; false when none
//   WindowEventsWaiting()      some are waiting to be taken
//   ClearWindowEvents()        none left
#pragma once

#include "window/window.h"

void QueueWindowEvent(const WindowEvent& event);
bool TakeWindowEvent(WindowEvent* event);
bool WindowEventsWaiting();
void ClearWindowEvents();
