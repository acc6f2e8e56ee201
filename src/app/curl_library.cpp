#include "app/curl_library.h"

#include <string>

#include "app/http_client.h"

#ifndef _WIN32
#include <dlfcn.h>
#endif

namespace varnel::http {
namespace {

#ifdef _WIN32

CurlLibrary open_library() {
    return {&curl_global_init,  &curl_easy_init,      &curl_easy_setopt,  &curl_easy_perform,
            &curl_easy_getinfo, &curl_easy_reset,     &curl_easy_cleanup, &curl_easy_strerror,
            &curl_slist_append, &curl_slist_free_all, &curl_url,          &curl_url_cleanup,
            &curl_url_get,      &curl_url_set,        &curl_free};
}

#else

template <class Function>
void find(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (!function)
        throw HttpError(HttpError::Kind::Other, std::string(VARNEL_CURL_SONAME " lacks ") + name);
}

CurlLibrary open_library() {
    // Local: nothing else in the process binds to libcurl's symbols. It stays open for good.
    void* library = dlopen(VARNEL_CURL_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        throw HttpError(HttpError::Kind::Other,
                        std::string("cannot load " VARNEL_CURL_SONAME ": ") + (why ? why : "?"));
    }
    CurlLibrary c{};
    find(library, "curl_global_init", c.global_init);
    find(library, "curl_easy_init", c.easy_init);
    find(library, "curl_easy_setopt", c.easy_setopt);
    find(library, "curl_easy_perform", c.easy_perform);
    find(library, "curl_easy_getinfo", c.easy_getinfo);
    find(library, "curl_easy_reset", c.easy_reset);
    find(library, "curl_easy_cleanup", c.easy_cleanup);
    find(library, "curl_easy_strerror", c.easy_strerror);
    find(library, "curl_slist_append", c.slist_append);
    find(library, "curl_slist_free_all", c.slist_free_all);
    find(library, "curl_url", c.url);
    find(library, "curl_url_cleanup", c.url_cleanup);
    find(library, "curl_url_get", c.url_get);
    find(library, "curl_url_set", c.url_set);
    find(library, "curl_free", c.free_text);
    return c;
}

#endif

}  // namespace

const CurlLibrary& curl_library() {
    // An initialisation that throws leaves the object unmade; the next call tries again.
    static const CurlLibrary library = open_library();
    return library;
}

}  // namespace varnel::http
