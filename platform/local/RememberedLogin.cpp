/*
 * Reads and writes the remembered login in section "Other" of an ini file through IniFile, passing
 * the password through SecretBox.
 */
#include "RememberedLogin.h"

#include "IniFile.h"
#include "SecretBox.h"

namespace {
const QString section = QStringLiteral("Other");
}

RememberedLoginRead readRememberedLogin(const QString &iniPath) {
    RememberedLoginRead result;
    IniFile ini;
    // A missing file loads as empty, so every field keeps its default and only an unreadable file
    // gives a warning.
    if (!ini.load(iniPath)) {
        result.warning = ini.error();
        return result;
    }
    RememberedLogin &login = result.login;
    login.dbid = ini.intValue(section, QStringLiteral("dbid"));
    login.dbname = ini.value(section, QStringLiteral("dbname"));
    login.myid = ini.intValue(section, QStringLiteral("myid"));
    login.myname = ini.value(section, QStringLiteral("myname"));
    // A missing or unprotected mypwd comes back as it is, so warning is set only for a protected
    // value that cannot be opened.
    SecretBox::Result pwd = SecretBox::reveal(ini.value(section, QStringLiteral("mypwd")));
    if (pwd.ok)
        login.mypwd = pwd.text;
    else
        result.warning = pwd.error;
    return result;
}

QString writeRememberedLogin(const QString &iniPath, const RememberedLogin &login) {
    // The password is protected before the file is read, and a file that cannot be loaded is never
    // written, so neither failure changes it.
    SecretBox::Result pwd = SecretBox::protect(login.mypwd);
    if (!pwd.ok)
        return pwd.error;
    IniFile ini;
    if (!ini.load(iniPath))
        return ini.error();
    ini.setValue(section, QStringLiteral("dbid"), QString::number(login.dbid));
    ini.setValue(section, QStringLiteral("dbname"), login.dbname);
    ini.setValue(section, QStringLiteral("myid"), QString::number(login.myid));
    ini.setValue(section, QStringLiteral("myname"), login.myname);
    ini.setValue(section, QStringLiteral("mypwd"), pwd.text);
    return ini.save(iniPath) ? QString() : ini.error();
}
