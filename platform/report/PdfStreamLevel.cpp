#include "PdfStreamLevel.h"

#include <zlib.h>

namespace {

thread_local bool fastStreams = false;

} // namespace

FastPdfStreams::FastPdfStreams() : outer_(fastStreams)
{
    fastStreams = true;
}

FastPdfStreams::~FastPdfStreams()
{
    fastStreams = outer_;
}

int FastPdfStreams::levelFor(int level)
{
    return fastStreams ? Z_BEST_SPEED : level;
}

// zlib's own deflateInit_ with the level that FastPdfStreams gives: linked into the program, it
// takes the place of the library's for every caller in the process (Qt's PDF writer among them),
// and does exactly what the library's does (deflateInit2_ with zlib's defaults) at the level
// asked for whenever no FastPdfStreams lives on the calling thread.
extern "C" int deflateInit_(z_streamp strm, int level, const char *version, int stream_size)
{
    constexpr int defaultMemLevel = 8;
    return deflateInit2_(strm, FastPdfStreams::levelFor(level), Z_DEFLATED, MAX_WBITS, defaultMemLevel,
                         Z_DEFAULT_STRATEGY, version, stream_size);
}
