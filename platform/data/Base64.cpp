#include "Base64.h"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define MOX_BASE64_AVX2 1
#endif

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8_t invalid = 0xFF, lineBreak = 0xFE, padding = 0xFD;

constexpr std::array<uint8_t, 256> makeTable() {
    std::array<uint8_t, 256> t{};
    for (auto &v : t)
        v = invalid;
    for (uint8_t i = 0; i < 64; ++i)
        t[uint8_t(alphabet[i])] = i;
    t['\r'] = t['\n'] = lineBreak;
    t['='] = padding;
    return t;
}

constexpr std::array<uint8_t, 256> table = makeTable();

#ifdef MOX_BASE64_AVX2
// Eight characters at low and eight at high as the two lanes of one register.
__attribute__((target("avx2"), always_inline)) inline __m256i lanes(const char16_t *low, const char16_t *high) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(low))),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i *>(high)), 1);
}

// 32 characters as bytes in order, 16 in each lane. Characters above 255 saturate to 255,
// which is no Base64 character.
__attribute__((target("avx2"), always_inline)) inline __m256i loadChars(const char16_t *in) {
    return _mm256_packus_epi16(lanes(in, in + 16), lanes(in + 8, in + 24));
}

__attribute__((target("avx2"), always_inline)) inline __m256i loadChars(const char *in) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in));
}

// 32 characters into 24 bytes (28 written); false when a character is outside the alphabet,
// which leaves the block to the byte-by-byte path (line breaks, padding, errors). Each lane
// decodes 16 characters in order, so that no step moves bytes across lanes (slow on some
// processors).
__attribute__((target("avx2"), always_inline)) inline bool decodeBlock(__m256i str, char *out) {
    const __m256i lutLo = _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A,
                                           0x1B, 0x1B, 0x1B, 0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                           0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
    const __m256i lutHi = _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10,
                                           0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08,
                                           0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
    const __m256i lutRoll = _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 19, 4,
                                             -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i mask2F = _mm256_set1_epi8(0x2F);
    const __m256i hiNibbles = _mm256_and_si256(_mm256_srli_epi32(str, 4), mask2F);
    const __m256i loNibbles = _mm256_and_si256(str, mask2F);
    const __m256i lo = _mm256_shuffle_epi8(lutLo, loNibbles);
    const __m256i hi = _mm256_shuffle_epi8(lutHi, hiNibbles);
    if (!_mm256_testz_si256(lo, hi))
        return false;
    const __m256i eq2F = _mm256_cmpeq_epi8(str, mask2F);
    const __m256i roll = _mm256_shuffle_epi8(lutRoll, _mm256_add_epi8(eq2F, hiNibbles));
    str = _mm256_add_epi8(str, roll);
    const __m256i mergedPairs = _mm256_maddubs_epi16(str, _mm256_set1_epi32(0x01400140));
    __m256i merged = _mm256_madd_epi16(mergedPairs, _mm256_set1_epi32(0x00011000));
    merged = _mm256_shuffle_epi8(merged, _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2, 1,
                                                          0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
    // Each lane's 12 bytes, the second lane's over the first one's 4 unused ones.
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm256_castsi256_si128(merged));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 12), _mm256_extracti128_si256(merged, 1));
    return true;
}

// Whole blocks from in while they hold nothing but the alphabet; the characters taken.
// One loop in one target function, so that the block is inlined and its tables stay in
// registers.
template <typename Char>
__attribute__((target("avx2"))) qsizetype decodeBlocks(const Char *in, qsizetype n, char *&out, const char *limit) {
    qsizetype i = 0;
    while (i + 32 <= n && limit - out >= 28 && decodeBlock(loadChars(in + i), out)) {
        i += 32;
        out += 24;
    }
    return i;
}

// 24 bytes into 32 characters; reads 28 bytes. Each lane takes 12 bytes, the four 6-bit groups
// of every 3 moved into bytes of their own by two multiplies, then offset to the alphabet.
__attribute__((target("avx2"), always_inline)) inline void encodeBlock(const char *in, char *out) {
    const __m256i bytes = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in))),
        _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 12)), 1);
    // Each 32-bit word gets bytes 1, 0, 2, 1 of its three: the groups lie in its 16-bit halves.
    const __m256i spread = _mm256_shuffle_epi8(bytes, _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10,
                                                                         1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10));
    const __m256i first = _mm256_mulhi_epu16(_mm256_and_si256(spread, _mm256_set1_epi32(0x0fc0fc00)),
                                             _mm256_set1_epi32(0x04000040));
    const __m256i second = _mm256_mullo_epi16(_mm256_and_si256(spread, _mm256_set1_epi32(0x003f03f0)),
                                              _mm256_set1_epi32(0x01000010));
    const __m256i indices = _mm256_or_si256(first, second);
    // 0 for a-z, 1..10 for digits, 11 '+', 12 '/', 13 A-Z: the offset of the index's range.
    __m256i range = _mm256_subs_epu8(indices, _mm256_set1_epi8(51));
    range = _mm256_or_si256(range, _mm256_and_si256(_mm256_cmpgt_epi8(_mm256_set1_epi8(26), indices),
                                                    _mm256_set1_epi8(13)));
    const __m256i offsets = _mm256_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                             '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0,
                                             'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                             '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out),
                        _mm256_add_epi8(_mm256_shuffle_epi8(offsets, range), indices));
}

// Whole blocks while 28 bytes remain to be read; the bytes taken.
__attribute__((target("avx2"))) qsizetype encodeBlocks(const char *in, qsizetype n, char *&out) {
    qsizetype i = 0;
    for (; i + 28 <= n; i += 24, out += 32)
        encodeBlock(in + i, out);
    return i;
}

bool hasAvx2() {
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported;
}
#endif

// A large result is written into fresh pages: in huge pages where the system lends them on
// request, the faults that hand them out are few instead of one for every 4 KiB.
void askForHugePages(char *data, qsizetype size) {
#ifdef MADV_HUGEPAGE
    constexpr quintptr hugePage = 2 * 1024 * 1024;
    const quintptr begin = (quintptr(data) + hugePage - 1) & ~(hugePage - 1);
    const quintptr end = (quintptr(data) + quintptr(size)) & ~(hugePage - 1);
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);   // a mere hint: failure is harmless
#else
    Q_UNUSED(data);
    Q_UNUSED(size);
#endif
}

bool withSimd() {
#ifdef MOX_BASE64_AVX2
    return hasAvx2();
#else
    return false;
#endif
}

uint8_t valueOf(char16_t c) { return c < 256 ? table[c] : invalid; }
uint8_t valueOf(char c) { return table[uint8_t(c)]; }

// Decodes a text given in pieces, so that a caller may leave out what is no Base64 (the escapes
// of a JSON string) without copying the rest. Writes from out and never at or past limit.
class Decoder {
public:
    Decoder(char *out, const char *limit, bool simd) : begin_(out), out_(out), limit_(limit), simd_(simd) {}

    template <typename Char> bool feed(const Char *in, qsizetype n);
    // The bytes written; nothing for a text that ends inside a group or leaves no room.
    std::optional<qsizetype> finish();

private:
    char *begin_;
    char *out_;
    const char *limit_;
    uint32_t quad_ = 0;
    int held_ = 0;          // characters in quad_
    bool padded_ = false;   // after the first "=", only padding and line breaks may follow
    bool full_ = false;     // a group had no room left
    [[maybe_unused]] bool simd_;
};

// result with room for what maxChars characters decode to, for a whole block's store and for a
// JSON parser's padding behind the bytes; its room is used again where it suffices.
char *prepareResult(QByteArray &result, qsizetype maxChars) {
    const qsizetype room = maxChars / 4 * 3 + 32 + 64;
    if (result.capacity() < room || !result.isDetached()) {
        result = QByteArray(room, Qt::Uninitialized);
        askForHugePages(result.data(), result.size());
    } else {
        result.resize(room);
    }
    return result.data();
}

template <typename Char> bool Decoder::feed(const Char *in, qsizetype n) {
    // Worked on in locals: the bytes written could alias the members, which would then be read
    // again after every byte.
    char *out = out_;
    uint32_t quad = quad_;
    int held = held_;
    for (qsizetype i = 0; i < n; ++i) {
#ifdef MOX_BASE64_AVX2
        if (simd_ && held == 0 && !padded_) {
            i += decodeBlocks(in + i, n - i, out, limit_);
            if (i >= n)
                break;
        }
#endif
        const uint8_t v = valueOf(in[i]);
        if (v < 64 && !padded_) {
            quad = quad << 6 | v;
            if (++held == 4) {
                if (limit_ - out < 3) {
                    full_ = true;
                    return false;
                }
                out[0] = char(quad >> 16);
                out[1] = char(quad >> 8);
                out[2] = char(quad);
                out += 3;
                held = 0;
            }
        } else if (v == padding) {
            padded_ = true;
        } else if (v != lineBreak) {
            return false;
        }
    }
    out_ = out;
    quad_ = quad;
    held_ = held;
    return true;
}

std::optional<qsizetype> Decoder::finish() {
    if (held_ == 1 || full_ || limit_ - out_ < held_ - 1)
        return std::nullopt;
    switch (held_) {
    case 2:
        *out_++ = char(quad_ >> 4);
        break;
    case 3:
        *out_++ = char(quad_ >> 10);
        *out_++ = char(quad_ >> 2);
        break;
    default:
        break;
    }
    return out_ - begin_;
}

std::optional<QByteArray> decode(QStringView text, bool simd) {
    QByteArray result;
    char *out = prepareResult(result, text.size());
    Decoder decoder(out, out + result.size(), simd);
    if (!decoder.feed(reinterpret_cast<const char16_t *>(text.utf16()), text.size()))
        return std::nullopt;
    const std::optional<qsizetype> written = decoder.finish();
    if (!written)
        return std::nullopt;
    result.truncate(*written);
    return result;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    const char lower = char(c | 0x20);
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

// The character of the escape at `at` (just after its backslash), and where the text goes on.
std::optional<char16_t> unescape(const char *&at, const char *end) {
    if (at == end)
        return std::nullopt;
    switch (*at++) {
    case '"': return u'"';
    case '\\': return u'\\';
    case '/': return u'/';
    case 'b': return u'\b';
    case 'f': return u'\f';
    case 'n': return u'\n';
    case 'r': return u'\r';
    case 't': return u'\t';
    case 'u': break;
    default: return std::nullopt;
    }
    if (end - at < 4)
        return std::nullopt;
    char16_t unit = 0;
    for (const char *digit = at; digit < at + 4; ++digit) {
        const int value = hexDigit(*digit);
        if (value < 0)
            return std::nullopt;
        unit = char16_t(unit << 4 | value);
    }
    at += 4;
    return unit;
}

QByteArray encode(QByteArrayView bytes, [[maybe_unused]] bool simd) {
    const auto *in = reinterpret_cast<const uint8_t *>(bytes.data());
    const qsizetype n = bytes.size();
    QByteArray result((n + 2) / 3 * 4, Qt::Uninitialized);
    char *out = result.data();
    qsizetype i = 0;
#ifdef MOX_BASE64_AVX2
    if (simd)
        i = encodeBlocks(bytes.data(), n, out);
#endif
    for (; i + 3 <= n; i += 3, out += 4) {
        const uint32_t triple = uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8 | in[i + 2];
        out[0] = alphabet[triple >> 18];
        out[1] = alphabet[(triple >> 12) & 63];
        out[2] = alphabet[(triple >> 6) & 63];
        out[3] = alphabet[triple & 63];
    }
    if (i < n) {
        const uint32_t triple = uint32_t(in[i]) << 16 | (i + 1 < n ? uint32_t(in[i + 1]) << 8 : 0);
        out[0] = alphabet[triple >> 18];
        out[1] = alphabet[(triple >> 12) & 63];
        out[2] = i + 1 < n ? alphabet[(triple >> 6) & 63] : '=';
        out[3] = '=';
    }
    return result;
}

} // namespace

QByteArray EncodeBase64(QByteArrayView bytes) {
    return encode(bytes, withSimd());
}

QByteArray EncodeBase64Scalar(QByteArrayView bytes) {
    return encode(bytes, false);
}

std::optional<QByteArray> DecodeBase64(QStringView text) {
    return decode(text, withSimd());
}

std::optional<QByteArray> DecodeBase64Scalar(QStringView text) {
    return decode(text, false);
}

std::optional<QByteArray> DecodeJsonBase64(QByteArrayView json) {
    QByteArray result;
    if (!DecodeJsonBase64Into(json, result))
        return std::nullopt;
    return result;
}

namespace {

// The escapes of a JSON string fed to decoder as the characters they stand for.
bool feedJson(Decoder &decoder, QByteArrayView json) {
    const char *at = json.data();
    const char *const end = at + json.size();
    while (at < end) {
        const char *escape = static_cast<const char *>(std::memchr(at, '\\', size_t(end - at)));
        if (!decoder.feed(at, (escape ? escape : end) - at))
            return false;
        if (!escape)
            break;
        at = escape + 1;
        const std::optional<char16_t> c = unescape(at, end);
        if (!c || !decoder.feed(&*c, 1))
            return false;
    }
    return true;
}

} // namespace

bool DecodeJsonBase64Into(QByteArrayView json, QByteArray &buffer) {
    char *out = prepareResult(buffer, json.size());
    Decoder decoder(out, out + buffer.size(), withSimd());
    if (!feedJson(decoder, json))
        return false;
    const std::optional<qsizetype> written = decoder.finish();
    if (!written)
        return false;
    buffer.truncate(*written);
    return true;
}

std::optional<qsizetype> DecodeJsonBase64To(QByteArrayView json, char *out, const char *limit) {
    Decoder decoder(out, limit, withSimd());
    if (!feedJson(decoder, json))
        return std::nullopt;
    return decoder.finish();
}
