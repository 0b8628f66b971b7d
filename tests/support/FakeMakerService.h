#pragma once

#include "CaptureServer.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <mutex>

// The maker's web service for tests, on a free loopback port: the address look-ups,
// "/testip.html", the update manifest and the updater with its detached Ed25519 signature
// (".sig" beside it). Paths it does not know get a 404 error page.
class FakeMakerService {
public:
    struct KeyPair {
        QByteArray publicKey;   // 32 bytes
        QByteArray secretKey;   // 64 bytes
    };
    static KeyPair newKeyPair();
    static QByteArray sign(const QByteArray &bytes, const QByteArray &secretKey);

    FakeMakerService();

    QString url() const { return server_.url(); }
    bool isListening() const { return server_.isListening(); }

    // The folder of the manifest and the updater for client version text "5.1".
    static QString updateFolder(const QString &versionText);

    // Plain answers of the look-ups, e.g. "ip:203.0.113.7".
    void setWanIpAnswer(const QByteArray &answer) { put("/api/getmywanip.php", answer, "text/html"); }
    void setAccountIpAnswer(const QByteArray &answer) { put("/api/getwanip.php", answer, "text/html"); }
    void setTestIpAnswer(const QByteArray &answer) { put("/testip.html", answer, "text/html"); }
    void setManifest(const QString &versionText, const QByteArray &json);
    // The updater and its signature; sign the bytes with a key the client trusts, or not.
    void setUpdater(const QString &versionText, const QByteArray &program, const QByteArray &signature);
    // An HTML error page served with status 200 in place of the updater (a host's
    // "not found" page), its ".sig" missing.
    void setUpdaterErrorPage(const QString &versionText);

    // Paths asked so far (without the query), in order.
    QStringList requestedPaths() const;
    std::vector<CapturedRequest> requests() const { return server_.requests(); }

private:
    struct Resource {
        QByteArray body;
        QByteArray contentType;
    };
    void put(const QString &path, const QByteArray &body, const QByteArray &contentType);
    std::optional<QByteArray> answer(const CapturedRequest &request);

    CaptureServer server_;
    mutable std::mutex mutex_;
    QHash<QString, Resource> resources_;
};
