/*
 * Seals and opens short text values with a libsodium secretbox key kept in a per-user key file.
 * protect loads or creates the key and seals the UTF-8 text under a fresh random nonce. It returns
 * "enc1:" followed by the base64 of nonce and sealed bytes. reveal undoes that with an existing
 * key only and passes text without the prefix through unchanged. KeyHolder wipes each loaded key
 * when the call returns.
 */
#include "SecretBox.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <sodium.h>

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SecretBox {
namespace {

constexpr QLatin1StringView prefix("enc1:");
using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

// Wipes the key when it goes out of scope.
struct KeyHolder {
    Key key{};
    ~KeyHolder() { sodium_memzero(key.data(), key.size()); }
};

// Qt's text of the error, which its translations give in the user's language.
QString systemError(const QString &what) {
    // Takes the message from errno as it stands at the moment of the call.
    return QStringLiteral("%1：%2").arg(what, qt_error_string(errno));
}

bool readAll(int fd, unsigned char *data, size_t size) {
    size_t done = 0;
    while (done < size) {
        // Reads interrupted by a signal are retried; reaching the end of the file before size
        // bytes counts as failure.
        ssize_t n = ::read(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    unsigned char extra;
    return ::read(fd, &extra, 1) == 0;   // a longer file is not our key
}

bool writeAll(int fd, const unsigned char *data, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    // fsync puts the key on disk before it is linked into place.
    return ::fsync(fd) == 0;
}

QString readKey(const QByteArray &path, Key &key) {
    int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return systemError(QStringLiteral("无法读取密钥文件 %1").arg(QString::fromLocal8Bit(path)));
    bool ok = readAll(fd, key.data(), key.size());
    ::close(fd);
    return ok ? QString() : QStringLiteral("密钥文件已损坏：%1").arg(QString::fromLocal8Bit(path));
}

// Writes a new key to a private temporary file and links it into place, so that two
// processes starting together end up with one key: the loser of the race reads the winner's.
QString createKey(const QByteArray &path, Key &key) {
    QByteArray tmp = path + ".XXXXXX";
    // mkstemp replaces the X's and opens a file that did not exist before; fchmod below sets 0600
    // again.
    int fd = ::mkstemp(tmp.data());   // mode 0600
    if (fd < 0)
        return systemError(QStringLiteral("无法创建密钥文件"));
    randombytes_buf(key.data(), key.size());
    bool written = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && writeAll(fd, key.data(), key.size());
    ::close(fd);
    QString error;
    if (!written)
        error = systemError(QStringLiteral("无法写入密钥文件"));
    else if (::link(tmp.constData(), path.constData()) != 0)
        error = errno == EEXIST ? readKey(path, key) : systemError(QStringLiteral("无法创建密钥文件"));
    ::unlink(tmp.constData());
    return error;
}

QString loadKey(Key &key, bool createWhenMissing) {
    if (sodium_init() < 0)
        return QStringLiteral("无法初始化加密库");
    QString folder = keyFolder();
    if (!QDir().mkpath(folder))
        return QStringLiteral("无法创建密钥文件夹 %1").arg(folder);
    // The folder is made owner-only each time the key is loaded.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QByteArray path = QFile::encodeName(keyFilePath());
    if (::access(path.constData(), F_OK) == 0)
        return readKey(path, key);
    // reveal asks with createWhenMissing false, because a new key could not open values sealed
    // with the missing one.
    if (!createWhenMissing)
        return QStringLiteral("密钥文件不存在：%1").arg(keyFilePath());
    return createKey(path, key);
}

} // namespace

QString keyFolder() {
    // CLIENT_KEY_DIR, when set and not empty, takes precedence over the user's config folder.
    QString overridden = qEnvironmentVariable("CLIENT_KEY_DIR");
    if (!overridden.isEmpty())
        return overridden;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/MOX51Clt");
}

QString keyFilePath() {
    return keyFolder() + QStringLiteral("/secret.key");
}

bool isProtected(const QString &stored) {
    return stored.startsWith(prefix);
}

Result protect(const QString &clear) {
    // Empty text comes back as a null string without loading the key, so it needs no key file.
    if (clear.isEmpty())
        return {true, QString(), QString()};
    KeyHolder holder;
    if (QString error = loadKey(holder.key, true); !error.isEmpty())
        return {false, QString(), error};
    QByteArray message = clear.toUtf8();
    // Layout: nonce, then MAC, then ciphertext. Example: with libsodium's 24-byte nonce and
    // 16-byte MAC, a 5-byte password gives 45 bytes, which is 60 base64 characters after the
    // prefix.
    QByteArray sealed(int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + message.size(), '\0');
    auto *nonce = reinterpret_cast<unsigned char *>(sealed.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()),
                          nonce, holder.key.data());
    // The clear UTF-8 copy is wiped once it has been sealed.
    sodium_memzero(message.data(), size_t(message.size()));
    return {true, prefix + QString::fromLatin1(sealed.toBase64()), QString()};
}

Result reveal(const QString &stored) {
    if (!isProtected(stored))
        return {true, stored, QString()};
    // Aborting on bad characters makes a damaged value fail here instead of decoding only in part.
    auto base64 = QByteArray::fromBase64Encoding(stored.mid(prefix.size()).toLatin1(),
                                                 QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray *decoded = &base64.decoded;
    const qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    // Anything shorter than nonce plus MAC cannot hold a sealed message, not even an empty one.
    if (!base64 || decoded->size() < overhead)
        return {false, QString(), QStringLiteral("加密的值已损坏")};
    KeyHolder holder;
    if (QString error = loadKey(holder.key, false); !error.isEmpty())
        return {false, QString(), error};
    const auto *nonce = reinterpret_cast<const unsigned char *>(decoded->constData());
    QByteArray message(decoded->size() - overhead, '\0');
    // The MAC is checked before decryption, so a different key or altered bytes give a nonzero
    // result.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(message.data()),
                                   nonce + crypto_secretbox_NONCEBYTES,
                                   size_t(decoded->size()) - crypto_secretbox_NONCEBYTES,
                                   nonce, holder.key.data()) != 0)
        return {false, QString(), QStringLiteral("加密的值无法用本机密钥解开")};
    QString clear = QString::fromUtf8(message);
    sodium_memzero(message.data(), size_t(message.size()));
    return {true, clear, QString()};
}

}
