#include "platform/autostart.h"

#ifndef _WIN32
#error "Windows backend"
#endif

#include "platform/windows/win32.h"
// after windows.h
#include <objbase.h>
#include <objidl.h>
#include <shellapi.h>  // CommandLineToArgvW
#include <shlguid.h>
#include <shlobj.h>

#include <random>

#include "platform/folders.h"

namespace varnel::platform {

namespace fs = std::filesystem;

using win::narrow;
using win::widen;

namespace {

// One argument quoted the way CommandLineToArgvW reads it back.
std::wstring quote_argument(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    for (auto it = arg.begin();; ++it) {
        std::size_t backslashes = 0;
        while (it != arg.end() && *it == L'\\') {
            ++it;
            ++backslashes;
        }
        if (it == arg.end()) {
            out.append(backslashes * 2, L'\\');
            break;
        }
        if (*it == L'"') {
            out.append(backslashes * 2 + 1, L'\\');
        } else {
            out.append(backslashes, L'\\');
        }
        out += *it;
    }
    out += L'"';
    return out;
}

std::error_code hresult_error(HRESULT hr) {
    DWORD code = HRESULT_FACILITY(hr) == FACILITY_WIN32 ? HRESULT_CODE(hr) : static_cast<DWORD>(hr);
    return {static_cast<int>(code), std::system_category()};
}

// COM for the calling thread for as long as the object lives; a thread already in another
// apartment keeps it.
class ComScope {
  public:
    ComScope() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ~ComScope() {
        if (SUCCEEDED(hr_)) CoUninitialize();
    }
    bool usable() const { return SUCCEEDED(hr_) || hr_ == RPC_E_CHANGED_MODE; }
    HRESULT result() const { return hr_; }

  private:
    HRESULT hr_;
};

template <typename T>
struct ComPtr {
    T* p = nullptr;
    ~ComPtr() {
        if (p) p->Release();
    }
    T** out() { return &p; }
    T* operator->() const { return p; }
};

}  // namespace

fs::path startup_folder() {
    fs::path roaming = roaming_data_folder();
    if (roaming.empty()) return {};
    return roaming / L"Microsoft" / L"Windows" / L"Start Menu" / L"Programs" / L"Startup";
}

fs::path autostart_entry_path(const fs::path& folder, std::string_view program_file_name) {
    return folder / fs::path(widen(program_file_name) + L".lnk");
}

void write_autostart_entry(const fs::path& path, const AutostartEntry& entry, std::error_code& ec) {
    ec.clear();
    fs::create_directories(path.parent_path(), ec);
    if (ec) return;
    ComScope com;
    if (!com.usable()) {
        ec = hresult_error(com.result());
        return;
    }
    ComPtr<IShellLinkW> link;
    HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                  reinterpret_cast<void**>(link.out()));
    if (FAILED(hr)) {
        ec = hresult_error(hr);
        return;
    }
    std::wstring arguments;
    for (const auto& a : entry.arguments) {
        if (!arguments.empty()) arguments += L' ';
        arguments += quote_argument(widen(a));
    }
    hr = link->SetPath(entry.program.wstring().c_str());
    if (SUCCEEDED(hr)) hr = link->SetArguments(arguments.c_str());
    if (SUCCEEDED(hr) && !entry.working_folder.empty())
        hr = link->SetWorkingDirectory(entry.working_folder.wstring().c_str());
    ComPtr<IPersistFile> file;
    if (SUCCEEDED(hr))
        hr = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.out()));
    // A complete link beside the target, then one move over it: never a half-written link.
    std::random_device random;
    fs::path temp = path.parent_path() /
                    (L"." + path.filename().wstring() + L".tmp-" + std::to_wstring(random()));
    if (SUCCEEDED(hr)) hr = file->Save(temp.wstring().c_str(), TRUE);
    if (FAILED(hr)) {
        ec = hresult_error(hr);
        std::error_code ignored;
        fs::remove(temp, ignored);
        return;
    }
    if (!MoveFileExW(temp.wstring().c_str(), path.wstring().c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ec.assign(static_cast<int>(GetLastError()), std::system_category());
        std::error_code ignored;
        fs::remove(temp, ignored);
    }
}

std::optional<AutostartEntry> read_autostart_entry(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    ComScope com;
    if (!com.usable()) return std::nullopt;
    ComPtr<IShellLinkW> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(link.out()))))
        return std::nullopt;
    ComPtr<IPersistFile> file;
    if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.out()))) ||
        FAILED(file->Load(path.wstring().c_str(), STGM_READ)))
        return std::nullopt;
    AutostartEntry entry;
    std::wstring buffer(32768, L'\0');
    // The target as the shell starts it: its item list, which keeps every name in full; the
    // link's plain path may hold the ANSI code page's rendering only.
    PIDLIST_ABSOLUTE items = nullptr;
    if (SUCCEEDED(link->GetIDList(&items)) && items) {
        if (SHGetPathFromIDListEx(items, buffer.data(), static_cast<DWORD>(buffer.size()),
                                  GPFIDL_DEFAULT))
            entry.program = fs::path(std::wstring(buffer.c_str()));
        CoTaskMemFree(items);
    }
    if (entry.program.empty() &&
        SUCCEEDED(
            link->GetPath(buffer.data(), static_cast<int>(buffer.size()), nullptr, SLGP_RAWPATH)))
        entry.program = fs::path(std::wstring(buffer.c_str()));
    if (SUCCEEDED(link->GetWorkingDirectory(buffer.data(), static_cast<int>(buffer.size()))))
        entry.working_folder = fs::path(std::wstring(buffer.c_str()));
    if (SUCCEEDED(link->GetArguments(buffer.data(), static_cast<int>(buffer.size())))) {
        std::wstring args(buffer.c_str());
        if (!args.empty()) {
            // CommandLineToArgvW takes the first word as a program name: give it one.
            std::wstring line = L"x " + args;
            int count = 0;
            LPWSTR* words = CommandLineToArgvW(line.c_str(), &count);
            if (words) {
                for (int i = 1; i < count; ++i) entry.arguments.push_back(narrow(words[i]));
                LocalFree(words);
            }
        }
    }
    if (entry.program.empty()) return std::nullopt;
    return entry;
}

}  // namespace varnel::platform
