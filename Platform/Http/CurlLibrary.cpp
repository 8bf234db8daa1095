#include "Platform/Http/CurlLibrary.h"

#include "Posix/SharedObject.h"

namespace orvane::Http {

namespace {

// libcurl's soname has stayed the same across its 7.x and 8.x releases.
constexpr const char* libraryName = "libcurl.so.4";

CurlLibrary opened() {
    static const posix::SharedObject library(libraryName);
    CurlLibrary functions;
    library.resolve(functions.globalInit, "curl_global_init");
    library.resolve(functions.easyInit, "curl_easy_init");
    library.resolve(functions.easyCleanup, "curl_easy_cleanup");
    library.resolve(functions.easyReset, "curl_easy_reset");
    library.resolve(functions.easySetopt, "curl_easy_setopt");
    library.resolve(functions.easyGetinfo, "curl_easy_getinfo");
    library.resolve(functions.easyPerform, "curl_easy_perform");
    library.resolve(functions.easyStrerror, "curl_easy_strerror");
    library.resolve(functions.slistAppend, "curl_slist_append");
    library.resolve(functions.slistFreeAll, "curl_slist_free_all");
    // Once, before any handle exists and before a second thread can use it.
    functions.globalInit(CURL_GLOBAL_DEFAULT);
    return functions;
}

} // namespace

const CurlLibrary& CurlLibrary::load() {
    static const CurlLibrary functions = opened();
    return functions;
}

} // namespace orvane::Http
