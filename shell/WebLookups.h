#pragma once

#include <QString>

// Plain GETs to the maker's web service and the update source.

// The reply as UTF-8 text; empty after a failure, which is logged as "W_10001".
// Connect time-out 3000 ms, whole request 10000 ms.
QString FetchUrlText(const QString &url);

// The maker's try-out server (MakerWebUrl/testip.html); empty when the answer holds
// no usable address.
QString QueryTestIp();
// With no SrvAccountName: this computer's public address; with one: the server address
// registered for that account. "获取外网IP失败" when the look-up fails. An answer counts
// only when the text after "ip:" is a bare IP address or host name.
QString QueryWanIp();

struct UpdateManifest {
    QString version;
    QString title;
    QString content;
};
// Reads the JSON manifest at url into manifest: 0 error, 1 up to date, 2 a version above
// localUpdateNo. A reply without "version" is an error without a log line; a manifest
// that is not JSON or whose "version" is no integer is logged as "U_10000".
int CheckUpdateManifest(const QString &url, int localUpdateNo, UpdateManifest &manifest);
