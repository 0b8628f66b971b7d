#pragma once

#include <QString>

// The login remembered in "config.ini", section "Other". The password is held here in clear;
// in the file it is protected with SecretBox.
struct RememberedLogin {
    int dbid = 0;
    QString dbname;
    int myid = 0;
    QString myname;
    QString mypwd;
};

struct RememberedLoginRead {
    RememberedLogin login;    // defaults 0 and empty for what is missing or unreadable
    QString warning;          // the file or the password could not be read
};

RememberedLoginRead readRememberedLogin(const QString &iniPath);
// Empty on success, else why it failed; other sections and keys of the file are kept.
QString writeRememberedLogin(const QString &iniPath, const RememberedLogin &login);
