// A recorded byte stream split into frames by the receiver's own rules, for the tools that read
// captures: the same start byte, the same three bytes always taken after it, the same test.
//
//   FeedFrameStream(s, byte, frame)  one byte of the stream in; says what it completed:
//                                    kNone (inside a frame), kGarbage (a byte outside any frame),
//                                    kAccepted or kRefused (frame holds its four bytes)
//   FrameAccepted(f)                 what the receiver accepts: a right checksum and an
//                                    air-fuel byte other than the start byte
// A frame cut short by the end of the stream or by a gap is the caller's to judge: a gap is
// where the display's own reads would have timed out (see frame_receiver.h).
#pragma once

#include <cstdint>

#include "link/frame_receiver.h"

enum class StreamItem { kNone, kGarbage, kAccepted, kRefused };

struct FrameStream {
    SensorFrame frame;  // the frame being collected
    int have;           // bytes of it collected so far, 0 while hunting for a start byte
};

StreamItem FeedFrameStream(FrameStream& s, uint8_t byte, SensorFrame& frame);
