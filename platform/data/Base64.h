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

// Standard Base64 of bytes, with padding and without line breaks, as Qt's toBase64 writes it;
// AVX2 where the processor has it.
QByteArray EncodeBase64(QByteArrayView bytes);

// The same three bytes at a time, as processors without AVX2 encode.
QByteArray EncodeBase64Scalar(QByteArrayView bytes);
