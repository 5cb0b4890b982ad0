// Output handed on in large pieces: see buffered_out.h.
#include "log/common/buffered_out.h"

namespace {

// Collects output until 262144 bytes are reached, then writes it all; the caller must flush the
// remainder at the end.
constexpr size_t kPiece = size_t{1} << 18;

}  // namespace

void PutOut(BufferedOut& o, const char* data, size_t n) {
    o.buffer.append(data, n);
    if (o.buffer.size() >= kPiece) FlushOut(o);
}

void PutOut(BufferedOut& o, const std::string& text) { PutOut(o, text.data(), text.size()); }

void FlushOut(BufferedOut& o) {
    if (!o.buffer.empty() && std::fwrite(o.buffer.data(), 1, o.buffer.size(), o.file) != o.buffer.size()) o.ok = false;
    // Cleared even after a failed write.
    o.buffer.clear();
}
