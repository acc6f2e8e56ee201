#include "platform/autostart.h"

#ifdef _WIN32
#error "Linux backend"
#endif

#include <fstream>
#include <random>
#include <sstream>

#include "platform/files.h"
#include "platform/folders.h"

namespace varnel::platform {

namespace fs = std::filesystem;

namespace {

// One word of Exec as the desktop entry format wants it: quoted when it holds anything but
// plain characters, with the quoting's own specials escaped inside, and "%" doubled (field
// codes). The value-level escaping of backslashes comes on top.
std::string exec_word(std::string_view word) {
    bool plain = !word.empty();
    for (char c : word) {
        if (std::string_view(" \t\n\"'\\><~|&;$*?#()`=%").find(c) != std::string_view::npos)
            plain = false;
    }
    std::string out;
    if (plain) return std::string(word);
    out += '"';
    for (char c : word) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        if (c == '%') out += '%';
        out += c;
    }
    out += '"';
    return out;
}

// The value-level escapes of the format: backslash, and the line breaks that would end it.
std::string escape_value(std::string_view value) {
    std::string out;
    for (char c : value) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            out += c;
        }
    }
    return out;
}

std::string unescape_value(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            char n = value[++i];
            out += n == 'n' ? '\n' : n == 'r' ? '\r' : n == 't' ? '\t' : n == 's' ? ' ' : n;
        } else {
            out += value[i];
        }
    }
    return out;
}

// Exec split back into words (after the value-level unescaping).
std::vector<std::string> exec_words(std::string_view exec) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false, quoted = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        char c = exec[i];
        if (quoted) {
            if (c == '\\' && i + 1 < exec.size()) {
                word += exec[++i];
            } else if (c == '"') {
                quoted = false;
            } else if (c == '%' && i + 1 < exec.size() && exec[i + 1] == '%') {
                word += exec[++i];
            } else {
                word += c;
            }
        } else if (c == '"') {
            quoted = in_word = true;
        } else if (c == ' ' || c == '\t') {
            if (in_word) words.push_back(std::move(word));
            word.clear();
            in_word = false;
        } else if (c == '%' && i + 1 < exec.size() && exec[i + 1] == '%') {
            word += exec[++i];
            in_word = true;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (in_word) words.push_back(std::move(word));
    return words;
}

std::string utf8(const fs::path& p) {
    auto u8 = p.u8string();
    return std::string(u8.begin(), u8.end());
}

}  // namespace

fs::path startup_folder() {
    fs::path config = roaming_data_folder();
    return config.empty() ? fs::path() : config / "autostart";
}

fs::path autostart_entry_path(const fs::path& folder, std::string_view program_file_name) {
    return folder / fs::path(std::string(program_file_name) + ".desktop");
}

void write_autostart_entry(const fs::path& path, const AutostartEntry& entry, std::error_code& ec) {
    ec.clear();
    fs::create_directories(path.parent_path(), ec);
    if (ec) return;
    std::string exec = exec_word(utf8(entry.program));
    for (const auto& a : entry.arguments) exec += " " + exec_word(a);
    std::ostringstream text;
    text << "[Desktop Entry]\n"
         << "Type=Application\n"
         << "Name=" << escape_value(utf8(entry.program.stem())) << "\n"
         << "Exec=" << escape_value(exec) << "\n";
    if (!entry.working_folder.empty())
        text << "Path=" << escape_value(utf8(entry.working_folder)) << "\n";
    text << "Terminal=false\n"
         << "X-GNOME-Autostart-enabled=true\n";

    // A complete copy beside the entry, then one rename over it.
    std::random_device random;
    fs::path temp =
        path.parent_path() / ("." + utf8(path.filename()) + ".tmp-" + std::to_string(random()));
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text.str();
        out.flush();
        if (!out) {
            ec = std::make_error_code(std::errc::io_error);
            std::error_code ignored;
            fs::remove(temp, ignored);
            return;
        }
    }
    fs::rename(temp, path, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temp, ignored);
    }
}

std::optional<AutostartEntry> read_autostart_entry(const fs::path& path) {
    std::error_code ec;
    std::string text = read_whole_file(path, ec);
    if (ec) return std::nullopt;
    std::istringstream lines(text);
    std::string line;
    bool in_entry = false;
    std::optional<AutostartEntry> entry;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.front() == '[') {
            in_entry = line == "[Desktop Entry]";
            continue;
        }
        if (!in_entry) continue;
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq);
        std::string value = unescape_value(std::string_view(line).substr(eq + 1));
        if (key == "Exec") {
            auto words = exec_words(value);
            if (words.empty()) continue;
            if (!entry) entry.emplace();
            entry->program = fs::path(std::u8string(words[0].begin(), words[0].end()));
            entry->arguments.assign(words.begin() + 1, words.end());
        } else if (key == "Path") {
            if (!entry) entry.emplace();
            entry->working_folder = fs::path(std::u8string(value.begin(), value.end()));
        }
    }
    if (entry && entry->program.empty()) return std::nullopt;
    return entry;
}

}  // namespace varnel::platform
