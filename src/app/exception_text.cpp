#include "app/exception_text.h"

#include <fmt/format.h>

#include <cstdlib>
#include <string_view>
#include <typeinfo>
#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#endif

namespace varnel::log {

namespace {

// The readable name of an exception's type.
std::string type_name(const std::exception& e) {
    const char* raw = typeid(e).name();
#if __has_include(<cxxabi.h>)
    int status = 0;
    char* demangled = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
    if (status == 0 && demangled) {
        std::string name(demangled);
        std::free(demangled);
        // std::throw_with_nested wraps the thrown type; show the type the code threw.
        constexpr std::string_view kNested = "std::_Nested_exception<";
        if (name.starts_with(kNested) && name.ends_with('>'))
            name = name.substr(kNested.size(), name.size() - kNested.size() - 1);
        return name;
    }
#endif
    return raw;
}

void describe(std::string& out, const std::exception& e, int depth) {
    out += fmt::format("{}{}: {}", depth ? "\nCaused by " : "Traceback: ", type_name(e), e.what());
    try {
        std::rethrow_if_nested(e);
    } catch (const std::exception& inner) {
        if (depth < 16) describe(out, inner, depth + 1);
    } catch (...) {
        out += "\nCaused by unknown exception";
    }
}

}  // namespace

std::string exception_text(const std::exception& e) {
    std::string out;
    describe(out, e, 0);
    return out;
}

std::string exception_text(std::exception_ptr e) {
    try {
        if (e) std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return exception_text(ex);
    } catch (...) {
    }
    return "Traceback: unknown exception";
}

}  // namespace varnel::log
