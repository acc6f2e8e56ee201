#pragma once
// The libcurl functions the HTTP client calls, in one table. Every platform links libcurl
// statically; on Linux it is a build of HTTP and HTTPS only (tools/linux-deps/build.sh) that
// needs no library but the system's OpenSSL and zlib.

#include <curl/curl.h>

namespace varnel::http {

struct CurlLibrary {
    CURLcode (*global_init)(long flags);
    CURL* (*easy_init)();
    CURLcode (*easy_setopt)(CURL* curl, CURLoption option, ...);
    CURLcode (*easy_perform)(CURL* curl);
    CURLcode (*easy_getinfo)(CURL* curl, CURLINFO info, ...);
    void (*easy_reset)(CURL* curl);
    void (*easy_cleanup)(CURL* curl);
    const char* (*easy_strerror)(CURLcode code);
    curl_slist* (*slist_append)(curl_slist* list, const char* text);
    void (*slist_free_all)(curl_slist* list);
    CURLU* (*url)();
    void (*url_cleanup)(CURLU* url);
    CURLUcode (*url_get)(CURLU* url, CURLUPart part, char** text, unsigned int flags);
    CURLUcode (*url_set)(CURLU* url, CURLUPart part, const char* text, unsigned int flags);
    void (*free_text)(void* text);  // curl_free
};

const CurlLibrary& curl_library();

}  // namespace varnel::http
