/*
 * Keeps the program's settings as a registry-editor export file whose keys hang under
 * HKEY_CURRENT_USER, or in the system registry whenever SystemRegistryInUse answers true. Load
 * reads the file, refusing anything that is not a regular file or is over MaxTextFileBytes. Parse
 * turns its logical lines into keys, each holding ordered name/value pairs, and Format writes them
 * back; names are compared by folded code points. WriteStoreValue rereads the file under a folder
 * lock, sets one value and saves, so writers keep each other's changes, and a damaged file is
 * moved aside first. The last reason a read was refused is kept under a mutex for
 * LastStoreReadProblem.
 */
#include "platform/RegistryStore.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <mutex>

#include "platform/DurableFiles.h"
#include "platform/Files.h"
#include "platform/SystemRegistry.h"
#include "text/Text.h"

namespace velmora::platform {

namespace {

// Both headers are accepted when reading; Format only ever writes kHeader.
constexpr const char* kHeader = "Windows Registry Editor Version 5.00";
constexpr const char* kOldHeader = "REGEDIT4";
constexpr const char* kRoot = "HKEY_CURRENT_USER";

enum class ReadResult { Ok, Missing, Failed };

// Why the store file was last refused; guarded by the mutex.
std::mutex problemMutex;
// Empty after a read that succeeded or found no file.
std::string lastProblem;

void NoteProblem(std::string text) {
    std::lock_guard<std::mutex> lock(problemMutex);
    lastProblem = std::move(text);
}

// Only a regular file of at most MaxTextFileBytes is read: a FIFO or a device in
// its place must neither hang nor flood the program.
ReadResult ReadWholeFile(const std::string& path, std::string& text) {
    const ReadFileResult result = ReadRegularFile(path, MaxTextFileBytes, text);
    switch (result) {
        case ReadFileResult::Ok:
            // Clearing it on success keeps an older problem from being reported after a good read.
            NoteProblem("");
            return ReadResult::Ok;
        case ReadFileResult::Missing:
            NoteProblem("");
            return ReadResult::Missing;
        case ReadFileResult::NotRegular:
        case ReadFileResult::TooLarge:
        case ReadFileResult::Failed:
            break;
    }
    // errno is saved because building the message may change it.
    const int error = errno;
    NoteProblem(path + ": " + ReadFileResultText(result, MaxTextFileBytes, error));
    errno = error;
    return ReadResult::Failed;
}

std::string FolderOf(const std::string& path) {
    // Examples: "a/b/c" gives "a/b", "/x" gives "/", and "x" gives ".".
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// "\software\X" -> "HKEY_CURRENT_USER\software\X"; empty parts are dropped.
std::string FullKeyPath(const std::string& keyPath) {
    std::string full = kRoot;
    size_t start = 0;
    // The <= bound also takes the part after the last backslash. Example: "a\\b" with two
    // backslashes gives the parts "a", "" and "b", so the result is "HKEY_CURRENT_USER\a\b". An
    // empty keyPath gives the root alone.
    while (start <= keyPath.size()) {
        size_t end = keyPath.find('\\', start);
        if (end == std::string::npos) end = keyPath.size();
        if (end > start) full += "\\" + keyPath.substr(start, end - start);
        start = end + 1;
    }
    return full;
}

bool SameName(const std::string& a, const std::string& b) {
    // An exact match is tested first so that equal names skip the folding.
    return a == b || FoldedCodePoints(a) == FoldedCodePoints(b);
}

bool HasLineBreakOrNul(const std::string& text) {
    // Built with length 3 because a literal alone would stop at its NUL and leave it out of the
    // set.
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

std::string Quote(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// Reads a quoted text starting at text[pos] == '"'; pos ends after the closing quote.
bool Unquote(const std::string& text, size_t& pos, std::string& out) {
    if (pos >= text.size() || text[pos] != '"') return false;
    out.clear();
    for (size_t i = pos + 1; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            // A backslash takes the next character literally. A text that has no closing quote
            // answers false and leaves pos as it was.
            out += text[++i];
        } else if (c == '"') {
            pos = i + 1;
            return true;
        } else {
            out += c;
        }
    }
    return false;
}

// A text stored as a plain quoted string must be valid UTF-8 without control characters;
// anything else is stored as hex(1) (UTF-16LE), as the registry editor does.
bool NeedsHex(const std::string& text) {
    // Any byte below 0x20, or 0x7F, forces hex storage.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return true;
    for (int32_t cp : DecodeUtf8Escaped(text))
        if (cp >= 0xDC80 && cp <= 0xDCFF) return true;
    return false;
}

std::string HexString(const std::string& text) {
    std::vector<uint16_t> units;
    for (int32_t cp : DecodeUtf8Escaped(text)) {
        // Code points above U+FFFF become a surrogate pair. Example: U+1F600 minus 0x10000 is
        // 0xF600, giving 0xD83D and then 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            units.push_back(static_cast<uint16_t>(0xD800 + (cp >> 10)));
            units.push_back(static_cast<uint16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            units.push_back(static_cast<uint16_t>(cp));
        }
    }
    // A terminating zero unit is written; DecodeUtf16Le strips trailing zeros again when reading.
    units.push_back(0);
    std::string out = "hex(1):";
    char byte[4];
    bool first = true;
    for (uint16_t u : units) {
        // The low byte comes first (little-endian). Example: "A" becomes hex(1):41,00,00,00.
        for (int b : {u & 0xFF, u >> 8}) {
            std::snprintf(byte, sizeof byte, "%02x", b);
            if (!first) out += ',';
            out += byte;
            first = false;
        }
    }
    return out;
}

bool ParseHexBytes(const std::string& data, std::vector<unsigned char>& bytes) {
    bytes.clear();
    size_t i = 0;
    while (i < data.size()) {
        while (i < data.size() && (data[i] == ' ' || data[i] == '\t' || data[i] == ',')) ++i;
        if (i >= data.size()) break;
        size_t start = i;
        while (i < data.size() && std::isxdigit(static_cast<unsigned char>(data[i]))) ++i;
        // Each byte takes one or two hex digits: "41,0" is accepted, "411" is not.
        if (i == start || i - start > 2) return false;
        bytes.push_back(
            static_cast<unsigned char>(std::strtoul(data.substr(start, i - start).c_str(), nullptr, 16)));
        // A run of digits must be followed by a separator or the end, so "4g" is refused.
        if (i < data.size() && data[i] != ',' && data[i] != ' ' && data[i] != '\t') return false;
    }
    return true;
}

std::string DecodeUtf16Le(const std::vector<unsigned char>& bytes) {
    std::vector<int32_t> cps;
    // An odd trailing byte is ignored.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        int32_t u = bytes[i] | (bytes[i + 1] << 8);
        // A high surrogate joins the unit after it only when that unit is a low surrogate;
        // otherwise it is kept alone.
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
            int32_t low = bytes[i + 2] | (bytes[i + 3] << 8);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cps.push_back(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        cps.push_back(u);
    }
    while (!cps.empty() && cps.back() == 0) cps.pop_back();
    // Lone surrogates outside U+DC80..U+DCFF have no UTF-8 form.
    for (auto& c : cps)
        if (c >= 0xD800 && c <= 0xDFFF && !(c >= 0xDC80 && c <= 0xDCFF)) c = 0xFFFD;
    return EncodeUtf8Escaped(cps);
}

bool ParseData(const std::string& data, RegValue& value) {
    if (!data.empty() && data[0] == '"') {
        size_t pos = 0;
        std::string text;
        if (!Unquote(data, pos, text)) return false;
        // Anything but blanks after the closing quote marks the line as damaged.
        if (data.find_first_not_of(" \t", pos) != std::string::npos) return false;
        value = RegValue::FromString(std::move(text));
        return true;
    }
    if (data.rfind("dword:", 0) == 0) {
        std::string digits = data.substr(6);
        while (!digits.empty() && (digits.back() == ' ' || digits.back() == '\t')) digits.pop_back();
        // At most 8 hex digits, so the value fits 32 bits: "dword:ffffffff" reads as 4294967295.
        if (digits.empty() || digits.size() > 8) return false;
        for (char c : digits)
            if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        value = RegValue::FromDword(static_cast<uint32_t>(std::strtoul(digits.c_str(), nullptr, 16)));
        return true;
    }
    if (data.rfind("hex", 0) == 0) {
        size_t colon = data.find(':');
        if (colon == std::string::npos) return false;
        std::string kind = data.substr(0, colon);
        std::vector<unsigned char> bytes;
        if (!ParseHexBytes(data.substr(colon + 1), bytes)) return false;
        if (kind == "hex(1)" || kind == "hex(2)") {
            // REG_SZ and REG_EXPAND_SZ (left unexpanded) read as strings.
            value = RegValue::FromString(DecodeUtf16Le(bytes));
            return true;
        }
        // Any other "hex" or "hex(n)" kind is kept verbatim, prefix included, in Text, so Format
        // writes it back unchanged.
        if (kind != "hex" && !(kind.size() > 5 && kind.rfind("hex(", 0) == 0 && kind.back() == ')'))
            return false;
        value.Type = RegValueType::Other;
        value.Text = data;
        value.Dword = 0;
        return true;
    }
    return false;
}

// The text split into logical lines: CR LF or LF ends a line; a line ending in
// "\" continues on the next one (the registry editor wraps long hex data that way).
std::vector<std::string> LogicalLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string current;
    bool continuing = false;
    size_t pos = 0;
    // The <= bound yields a last line even without a final newline; a text ending in "\n" yields a
    // last empty line, which Parse skips as blank.
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (continuing) line.erase(0, std::min(line.size(), line.find_first_not_of(" \t")));
        current += line;
        continuing = !current.empty() && current.back() == '\\' && current.find("=hex") != std::string::npos;
        if (continuing) {
            current.pop_back();
        } else {
            lines.push_back(current);
            current.clear();
        }
        pos = end + 1;
    }
    // A continuation still open at the end of the text is kept as a line.
    if (!current.empty()) lines.push_back(current);
    return lines;
}

// A "[key path]" line whose "[" is at first. False when it is damaged.
bool ParseKeyLine(const std::string& line, size_t first, std::string& path) {
    size_t close = line.rfind(']');
    // close <= first + 1 refuses "[]", so path is never empty below.
    if (close == std::string::npos || close <= first + 1) return false;
    if (line.find_first_not_of(" \t", close + 1) != std::string::npos) return false;
    path = line.substr(first + 1, close - first - 1);
    return path[0] != '-';  // deletions belong to import files, not to a store
}

// A '"name"=data' or '@=data' line whose name starts at first. False when it is
// damaged.
bool ParseValueLine(const std::string& line, size_t first, std::string& name, RegValue& value) {
    size_t p = first;
    // "@" leaves name as the caller passed it; Format writes an empty name back as "@".
    if (line[p] == '@') {
        ++p;
    } else if (!Unquote(line, p, name)) {
        return false;
    }
    p = line.find_first_not_of(" \t", p);
    if (p == std::string::npos || line[p] != '=') return false;
    p = line.find_first_not_of(" \t", p + 1);
    if (p == std::string::npos) return false;
    return ParseData(line.substr(p), value);
}

}  // namespace

RegValue RegValue::FromString(std::string text) {
    RegValue v;
    v.Type = RegValueType::String;
    v.Text = std::move(text);
    return v;
}

RegValue RegValue::FromDword(uint32_t value) {
    RegValue v;
    v.Type = RegValueType::Dword;
    v.Dword = value;
    return v;
}

std::string RegistryStorePath() {
    const char* given = std::getenv("VELMORA_REGISTRY");
    // VELMORA_REGISTRY overrides everything. XDG_CONFIG_HOME is used only when it is absolute.
    // Example: with HOME=/home/u the path is /home/u/.config/velmora-veziz/registry.reg; with HOME
    // unset it starts at "/.config".
    if (given != nullptr && *given != '\0') return given;
    std::string config;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && *xdg == '/') {
        config = xdg;
    } else {
        const char* home = std::getenv("HOME");
        config = std::string(home != nullptr ? home : "") + "/.config";
    }
    return config + "/velmora-veziz/registry.reg";
}

TRegistryStore::Key* TRegistryStore::FindKey(const std::string& keyPath) {
    std::string full = FullKeyPath(keyPath);
    // A linear search that answers the first match, so when a key path appears twice the later
    // copy is never found.
    for (auto& key : keys_)
        if (SameName(key.Path, full)) return &key;
    return nullptr;
}

const TRegistryStore::Key* TRegistryStore::FindKey(const std::string& keyPath) const {
    // The non-const overload changes nothing, so casting away const here only reuses the search.
    return const_cast<TRegistryStore*>(this)->FindKey(keyPath);
}

bool TRegistryStore::HasKey(const std::string& keyPath) const {
    return FindKey(keyPath) != nullptr;
}

bool TRegistryStore::FindValue(const std::string& keyPath, const std::string& name, RegValue& value) const {
    const Key* key = FindKey(keyPath);
    if (key == nullptr) return false;
    for (const auto& [valueName, stored] : key->Values) {
        if (SameName(valueName, name)) {
            value = stored;
            return true;
        }
    }
    return false;
}

void TRegistryStore::CreateKey(const std::string& keyPath) {
    // Every parent below the root is a key of its own, as in the registry.
    std::string full = FullKeyPath(keyPath);
    // Each pass adds the path up to the next backslash. Example: "a\b" adds "HKEY_CURRENT_USER\a"
    // and then "HKEY_CURRENT_USER\a\b", parents first, so Format writes a parent before its
    // children.
    size_t pos = std::strlen(kRoot);
    while (pos != std::string::npos) {
        pos = full.find('\\', pos + 1);
        std::string part = full.substr(0, pos);
        bool found = false;
        for (const auto& key : keys_)
            if (SameName(key.Path, part)) found = true;
        if (!found) keys_.push_back(Key{part, {}});
    }
}

void TRegistryStore::SetValue(const std::string& keyPath, const std::string& name, const RegValue& value) {
    CreateKey(keyPath);
    // CreateKey has just made the key, so the pointer is never null.
    Key* key = FindKey(keyPath);
    for (auto& [valueName, stored] : key->Values) {
        if (SameName(valueName, name)) {
            stored = value;
            return;
        }
    }
    // New names go at the end, and Format keeps that order.
    key->Values.emplace_back(name, value);
}

bool TRegistryStore::Parse(const std::string& input) {
    // On failure the keys parsed so far stay in place; Load clears them, and WriteStoreValue
    // replaces the store.
    keys_.clear();
    std::string text = input;
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    const std::vector<std::string> lines = LogicalLines(text);

    size_t i = 0;
    while (i < lines.size() && lines[i].find_first_not_of(" \t") == std::string::npos) ++i;
    if (i >= lines.size() || (lines[i] != kHeader && lines[i] != kOldHeader)) return false;
    ++i;

    Key* key = nullptr;
    for (; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        size_t first = line.find_first_not_of(" \t");
        // Blank lines and ";" comment lines are skipped.
        if (first == std::string::npos || line[first] == ';') continue;
        if (line[first] == '[') {
            std::string path;
            if (!ParseKeyLine(line, first, path)) return false;
            // The path is kept as written, and a repeated section becomes a second key rather than
            // being merged.
            keys_.push_back(Key{path, {}});
            key = &keys_.back();
            continue;
        }
        // A value line before any key line marks the file as damaged.
        if (key == nullptr) return false;
        std::string name;
        RegValue value;
        if (!ParseValueLine(line, first, name, value)) return false;
        key->Values.emplace_back(name, value);
    }
    return true;
}

std::string TRegistryStore::Format() const {
    std::string out = std::string(kHeader) + "\n";
    for (const auto& key : keys_) {
        out += "\n[" + key.Path + "]\n";
        for (const auto& [name, value] : key.Values) {
            out += name.empty() ? std::string("@") : Quote(name);
            out += '=';
            switch (value.Type) {
                case RegValueType::String:
                    out += NeedsHex(value.Text) ? HexString(value.Text) : Quote(value.Text);
                    break;
                case RegValueType::Dword: {
                    char digits[16];
                    // Always 8 lowercase digits: 255 becomes dword:000000ff.
                    std::snprintf(digits, sizeof digits, "dword:%08x", value.Dword);
                    out += digits;
                    break;
                }
                case RegValueType::Other:
                    out += value.Text;
                    break;
            }
            out += '\n';
        }
    }
    return out;
}

bool TRegistryStore::Load(const std::string& path) {
    keys_.clear();
    std::string text;
    // A missing file is also answered with false, and the store is left empty.
    if (ReadWholeFile(path, text) != ReadResult::Ok) return false;
    if (Parse(text)) return true;
    // A damaged file leaves the store empty, never half-filled.
    keys_.clear();
    return false;
}

bool TRegistryStore::Save(const std::string& path) const {
    return CreateDirectories(FolderOf(path)) && WriteFileAtomically(path, Format());
}

std::string LastStoreReadProblem() {
    std::lock_guard<std::mutex> lock(problemMutex);
    return lastProblem;
}

bool ReadStoreValue(const std::string& keyPath, const std::string& name, RegValue& value) {
    // While the system registry is in use, the store file is never touched.
    if (SystemRegistryInUse()) return ReadSystemRegistryValue(keyPath, name, value);
    TRegistryStore store;
    if (!store.Load(RegistryStorePath())) return false;
    return store.FindValue(keyPath, name, value);
}

bool WriteStoreValue(const std::string& keyPath, const std::string& name, const RegValue& value) {
    // A line break in a key or value name cannot be written in this format.
    if (HasLineBreakOrNul(keyPath) || HasLineBreakOrNul(name) || keyPath.find(']') != std::string::npos) {
        errno = EINVAL;
        return false;
    }
    if (SystemRegistryInUse()) return WriteSystemRegistryValue(keyPath, name, value);
    std::string path = RegistryStorePath();
    std::string folder = FolderOf(path);
    if (!CreateDirectories(folder)) return false;
    // Writers take turns through a lock on the folder, so that two programs changing
    // different values both keep their change.
    TDirectoryLock lock;
    // Acquire is tried again for as long as it fails with EWOULDBLOCK; any other error gives up
    // without writing.
    while (!lock.Acquire(folder, 60000)) {
        if (errno != EWOULDBLOCK) return false;
    }
    TRegistryStore store;
    std::string text;
    bool ok = true;
    // The file is reread under the lock, so a value that another writer saved meanwhile is kept.
    switch (ReadWholeFile(path, text)) {
        case ReadResult::Missing:
            break;
        case ReadResult::Failed:
            ok = false;  // never replace a store that could not be read
            break;
        case ReadResult::Ok:
            if (!store.Parse(text)) {
                // Keep the damaged file for the user instead of losing it silently.
                store = TRegistryStore();
                // When the move succeeds the store starts empty, so the new file holds only this
                // value and its parent keys.
                ok = ReplaceFile(path, path + ".damaged");
            }
            break;
    }
    if (ok) {
        store.SetValue(keyPath, name, value);
        // Save writes the whole store, every other value included.
        ok = store.Save(path);
    }
    return ok;
}

}  // namespace velmora::platform
