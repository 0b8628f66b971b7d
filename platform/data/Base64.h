#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

#include <optional>

// Standard Base64 (RFC 4648 alphabet, "=" padding optional) as the server sends data sets:
// line breaks anywhere are skipped. nullopt for any other character, a misplaced "=" or a
// lone trailing character. Runs at memory speed on processors with AVX2. The result keeps at
// least 64 bytes of capacity behind its end, so that a JSON parser can read it in place.
std::optional<QByteArray> DecodeBase64(QStringView text);

// The same character by character, as processors without AVX2 decode.
std::optional<QByteArray> DecodeBase64Scalar(QStringView text);

// The same of a Base64 text as it stands between the quotes of a JSON string, escapes and all
// (the wire's "\/" and "\r\n"), without unescaping it first: what DecodeBase64 gives for the
// string's text. nullopt also for an escape that JSON does not know.
std::optional<QByteArray> DecodeJsonBase64(QByteArrayView json);

// The same into buffer, whose room is used again where it suffices (a buffer shared with another
// is replaced, never written through); false where DecodeJsonBase64 gives nothing, buffer then
// holding no result.
bool DecodeJsonBase64Into(QByteArrayView json, QByteArray &buffer);

// The same into [out, limit), not a byte written outside it: the bytes written; nothing where
// DecodeJsonBase64 gives nothing or the bytes do not fit.
std::optional<qsizetype> DecodeJsonBase64To(QByteArrayView json, char *out, const char *limit);

// Standard Base64 of bytes, with padding and without line breaks, as Qt's toBase64 writes it;
// AVX2 where the processor has it.
QByteArray EncodeBase64(QByteArrayView bytes);

// The same three bytes at a time, as processors without AVX2 encode.
QByteArray EncodeBase64Scalar(QByteArrayView bytes);
