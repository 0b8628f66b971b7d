#pragma once

// Qt's PDF writer compresses every stream it writes (the pages' content above all) at zlib's
// default level and offers no setting for it. While a FastPdfStreams lives, the streams that its
// thread compresses take zlib's fastest level instead: a report's pages are long runs of the same
// few drawing operators, which the fastest level packs nearly as small, several times faster.
class FastPdfStreams {
public:
    FastPdfStreams();
    ~FastPdfStreams();
    FastPdfStreams(const FastPdfStreams &) = delete;
    FastPdfStreams &operator=(const FastPdfStreams &) = delete;

    // The level a stream of this thread is compressed at when the caller asks for level.
    static int levelFor(int level);

private:
    bool outer_;
};
