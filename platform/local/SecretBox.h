#pragma once

#include <QString>

// Secrets kept in local files (the server access code, the remembered password):
// libsodium secretbox under a per-user key file, stored as "enc1:" + Base64(nonce + box).
// A stored value without the prefix is a clear value of an older client and is read as it is.
namespace SecretBox {

// Folder of the key file: $CLIENT_KEY_DIR when set, else the user's configuration folder.
QString keyFolder();
QString keyFilePath();

bool isProtected(const QString &stored);

struct Result {
    bool ok = false;
    QString text;     // the stored form (protect) or the clear text (reveal)
    QString error;    // why it failed
};

// The empty text stays empty: there is nothing to hide and "no value" stays recognisable.
// Creates the key file (mode 0600) on first use.
Result protect(const QString &clear);
// Turns a stored value back into the clear text; a value without the prefix comes back unchanged.
Result reveal(const QString &stored);

}
