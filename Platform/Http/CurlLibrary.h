// libcurl, opened by the first transfer rather than when the application
// starts: with the TLS, Kerberos, LDAP and SSH libraries it links, loading
// it at exec costs the window's first frame some 15 ms, and the first frame
// fetches nothing. The functions the client calls, resolved once.
#pragma once

#include <curl/curl.h>

namespace orvane::Http {

struct CurlLibrary {
    decltype(&::curl_global_init) globalInit = nullptr;
    decltype(&::curl_easy_init) easyInit = nullptr;
    decltype(&::curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&::curl_easy_reset) easyReset = nullptr;
    decltype(&::curl_easy_setopt) easySetopt = nullptr;
    decltype(&::curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&::curl_easy_perform) easyPerform = nullptr;
    decltype(&::curl_easy_strerror) easyStrerror = nullptr;
    decltype(&::curl_slist_append) slistAppend = nullptr;
    decltype(&::curl_slist_free_all) slistFreeAll = nullptr;

    // Opened and initialised on the first call from any thread (later
    // callers wait for that one). Throws std::runtime_error when libcurl
    // cannot be opened or lacks a function; every later call throws again.
    static const CurlLibrary& load();
};

} // namespace orvane::Http
