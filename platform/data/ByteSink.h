#pragma once

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

// Text made of many small pieces (JSON of replies and data sets): each piece is a bounds test
// and a copy, inlined, where QByteArray's own appends go through its general insert.
class ByteSink {
public:
    explicit ByteSink(qsizetype expected = 256) { grow(std::max<qsizetype>(expected, 16)); }

    void put(char c)
    {
        if (size_ == buffer_.size()) [[unlikely]]
            grow(1);
        data_[size_++] = c;
    }
    template <size_t N>
    void put(const char (&literal)[N])
    {
        put(std::string_view(literal, N - 1));
    }
    void put(std::string_view text) { std::memcpy(extend(qsizetype(text.size())), text.data(), text.size()); }
    void put(const QByteArray &bytes) { put(std::string_view(bytes.constData(), size_t(bytes.size()))); }

    // Room for n more bytes at the end, to be written before the next put.
    char *extend(qsizetype n)
    {
        if (buffer_.size() - size_ < n) [[unlikely]]
            grow(n);
        char *at = data_ + size_;
        size_ += n;
        return at;
    }

    qsizetype size() const { return size_; }

    // The text; the sink is empty afterwards.
    QByteArray take()
    {
        buffer_.truncate(size_);
        size_ = 0;
        data_ = nullptr;
        return std::exchange(buffer_, QByteArray());
    }

private:
    void grow(qsizetype n)
    {
        buffer_.resize(std::max(buffer_.size() * 2, size_ + n));
        data_ = buffer_.data();
    }

    QByteArray buffer_;
    char *data_ = nullptr;   // buffer_'s, which the sink alone holds
    qsizetype size_ = 0;
};
