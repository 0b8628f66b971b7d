#include "FakeMakerService.h"

#include <sodium.h>

#include <QUrl>

FakeMakerService::KeyPair FakeMakerService::newKeyPair()
{
    if (sodium_init() < 0)
        return {};
    KeyPair pair{QByteArray(crypto_sign_PUBLICKEYBYTES, '\0'), QByteArray(crypto_sign_SECRETKEYBYTES, '\0')};
    crypto_sign_keypair(reinterpret_cast<unsigned char *>(pair.publicKey.data()),
                        reinterpret_cast<unsigned char *>(pair.secretKey.data()));
    return pair;
}

QByteArray FakeMakerService::sign(const QByteArray &bytes, const QByteArray &secretKey)
{
    QByteArray signature(crypto_sign_BYTES, '\0');
    if (sodium_init() < 0 || secretKey.size() != crypto_sign_SECRETKEYBYTES)
        return {};
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(bytes.constData()), quint64(bytes.size()),
                         reinterpret_cast<const unsigned char *>(secretKey.constData()));
    return signature;
}

FakeMakerService::FakeMakerService()
{
    server_.setResponder([this](const CapturedRequest &request) { return answer(request); });
}

QString FakeMakerService::updateFolder(const QString &versionText)
{
    return "/down/upload/soft/x86/" + versionText + "/c/";
}

void FakeMakerService::setManifest(const QString &versionText, const QByteArray &json)
{
    put(updateFolder(versionText) + "clt.ini", json, "text/plain");
}

void FakeMakerService::setUpdater(const QString &versionText, const QByteArray &program, const QByteArray &signature)
{
    put(updateFolder(versionText) + "cltupdate.exe", program, "application/octet-stream");
    put(updateFolder(versionText) + "cltupdate.exe.sig", signature, "application/octet-stream");
}

void FakeMakerService::setUpdaterErrorPage(const QString &versionText)
{
    put(updateFolder(versionText) + "cltupdate.exe",
        "<html><head><title>404</title></head><body>File not found</body></html>", "text/html");
    std::lock_guard lock(mutex_);
    resources_.remove(updateFolder(versionText) + "cltupdate.exe.sig");
}

QStringList FakeMakerService::requestedPaths() const
{
    QStringList paths;
    for (const CapturedRequest &request : server_.requests())
        paths << QUrl(QString::fromLatin1(request.target)).path();
    return paths;
}

void FakeMakerService::put(const QString &path, const QByteArray &body, const QByteArray &contentType)
{
    std::lock_guard lock(mutex_);
    resources_.insert(path, Resource{body, contentType});
}

std::optional<QByteArray> FakeMakerService::answer(const CapturedRequest &request)
{
    const QString path = QUrl(QString::fromLatin1(request.target)).path();
    std::lock_guard lock(mutex_);
    const auto found = resources_.constFind(path);
    if (found == resources_.constEnd())
        return CaptureServer::httpResponse(404, "<html><body>404 Not Found</body></html>", "text/html");
    return CaptureServer::httpResponse(200, found->body, found->contentType);
}
