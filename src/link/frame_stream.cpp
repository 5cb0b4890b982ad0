// A byte stream split into frames: see frame_stream.h.
#include "link/frame_stream.h"

StreamItem FeedFrameStream(FrameStream& s, uint8_t byte, SensorFrame& frame) {
    if (s.have == 0) {
        if (byte != kStartByte) return StreamItem::kGarbage;
        s.frame[1] = byte;
        s.have = 1;
        return StreamItem::kNone;
    }
    s.frame[++s.have] = byte;
    if (s.have < 4) return StreamItem::kNone;
    s.have = 0;
    frame = s.frame;
    return FrameAccepted(frame) ? StreamItem::kAccepted : StreamItem::kRefused;
}
