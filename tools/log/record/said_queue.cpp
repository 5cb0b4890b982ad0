// The recorder's words on stderr, never waited for: see said_queue.h.
#include "log/record/said_queue.h"

#include <time.h>
#include <unistd.h>

#include "console/console_out.h"

namespace {

// Writes what waits; false when the stream can take nothing ever.
bool Write(SaidQueue& q) {
    size_t done = 0;
    while (done < q.waiting.size()) {
        const ssize_t n = ConsoleWrite(STDERR_FILENO, q.waiting.data() + done, q.waiting.size() - done);
        // The count of lines left out goes too, so Waiting gives 0 and FlushSaidWithin stops at
        // once instead of retrying until its time is up.
        if (n < 0) {
            q.waiting.clear();
            q.left_out = 0;
            return false;
        }
        // Nothing taken for now: the rest stays queued, in order, for a later call.
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    q.waiting.erase(0, done);
    return true;
}

size_t Waiting(const SaidQueue& q) { return q.waiting.size() + q.left_out; }

}  // namespace

void FlushSaid(SaidQueue& q) {
    // The notice waits until the queue is empty, so it follows the lines that were kept before it.
    if (!Write(q) || !q.waiting.empty() || q.left_out == 0) return;
    q.waiting = "uego-log: " + std::to_string(q.left_out) + (q.left_out == 1 ? " line" : " lines") +
                " left out: standard error took nothing for a while\n";
    q.left_out = 0;
    Write(q);
}

void SayLater(SaidQueue& q, const std::string& line) {
    // The 1 is for the newline: an empty queue takes a line of kSaidKept - 1 bytes, not one of
    // kSaidKept.
    if (q.waiting.size() + line.size() + 1 > kSaidKept) {
        q.left_out++;
    } else {
        q.waiting += line;
        q.waiting += '\n';
    }
    FlushSaid(q);
}

void ShowLater(SaidQueue& q, const std::string& text) {
    if (!q.waiting.empty() || q.left_out > 0) return;
    q.waiting = text;
    Write(q);
}

void FlushSaidWithin(SaidQueue& q, int ms) {
    // Counts the pauses asked for, not the clock: an ms of 25 gives at most three rounds, then the
    // last try below.
    for (int waited = 0; Waiting(q) > 0 && waited < ms; waited += 10) {
        FlushSaid(q);
        if (Waiting(q) == 0) break;
        const timespec pause = {0, 10 * 1000000L};
        nanosleep(&pause, nullptr);
    }
    FlushSaid(q);
}
