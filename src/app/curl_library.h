#pragma once
// The libcurl functions the HTTP client calls. On Linux libcurl is opened with the first
// request, not linked into the programs: with it come some 25 libraries (TLS, Kerberos, LDAP,
// SSH, ...), and their loading would otherwise precede every start of the tray program before
// its window can appear. Windows links libcurl statically and hands out its functions directly.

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

// libcurl, opened by the first call (any thread). Throws HttpError (Other) when it cannot be
// opened or lacks a function; the next call tries again.
const CurlLibrary& curl_library();

}  // namespace varnel::http
