#pragma once

#include <QString>

#include <curl/curl.h>

// libcurl's functions, the library loaded on the first request rather than at launch: what it
// pulls in (TLS, Kerberos, LDAP, SSH, IDN, ...) is a third of the libraries the client would map
// before its first window shows.
struct CurlLibrary {
    CURL *(*easy_init)();
    void (*easy_cleanup)(CURL *handle);
    void (*easy_reset)(CURL *handle);
    CURLcode (*easy_setopt)(CURL *handle, CURLoption option, ...);
    CURLcode (*easy_perform)(CURL *handle);
    CURLcode (*easy_getinfo)(CURL *handle, CURLINFO info, ...);
    const char *(*easy_strerror)(CURLcode code);
    curl_slist *(*slist_append)(curl_slist *list, const char *line);
    void (*slist_free_all)(curl_slist *list);
};

// The library, loaded and initialised once for the whole process; null when it cannot be
// loaded, with the reason in error.
const CurlLibrary *Curl(QString *error);
