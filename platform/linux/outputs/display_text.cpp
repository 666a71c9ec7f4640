// Text from a disc or from the host, safe to print.
#include "platform/linux/outputs/display_text.h"

#include <stdint.h>
#include <stdio.h>

#include "platform/linux/reports/screen_view.h"
#include "platform/discs/text/utf8.h"

namespace {

void AddEscape(std::string& out, const char* form, unsigned value) {
    char buffer[12];
    snprintf(buffer, sizeof buffer, form, value);
    out += buffer;
}

// C0, DEL and C1.
bool IsControl(uint32_t cp) { return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0); }

}  // namespace

std::string DosShown(const std::string& cp437) {
    std::string out;
    for (char c : cp437) {
        const uint8_t b = (uint8_t)c;
        if (b < 0x20 || b == 0x7F) out += '?';
        else AddUtf8(out, Cp437Unicode(b));
    }
    return out;
}

std::string DosUtf8(const std::string& cp437) {
    std::string out;
    for (char c : cp437) {
        const uint8_t b = (uint8_t)c;
        AddUtf8(out, b < 0x20 || b == 0x7F ? b : Cp437Unicode(b));
    }
    return out;
}

std::string HostShown(const std::string& bytes) {
    std::string out;
    for (size_t i = 0; i < bytes.size();) {
        uint32_t cp = 0;
        const size_t n = Utf8Sequence(bytes, i, &cp);
        if (n == 0) {
            AddEscape(out, "\\x%02X", (uint8_t)bytes[i]);
            ++i;
        } else if (cp < 0x20 || cp == 0x7F) {
            AddEscape(out, "\\x%02X", cp);
            i += n;
        } else if (cp >= 0x80 && cp < 0xA0) {
            AddEscape(out, "\\u%04X", cp);
            i += n;
        } else if (cp == '\\' && i + 1 < bytes.size() && (bytes[i + 1] == 'x' || bytes[i + 1] == 'u')) {
            out += "\\x5C";
            i += n;
        } else {
            out.append(bytes, i, n);
            i += n;
        }
    }
    return out;
}

std::string XmlEscaped(const std::string& shown) {
    std::string out;
    out.reserve(shown.size());
    for (size_t i = 0; i < shown.size();) {
        uint32_t cp = 0;
        const size_t n = Utf8Sequence(shown, i, &cp);
        if (n == 0 || IsControl(cp)) {
            out += '?';
            i += n ? n : 1;
            continue;
        }
        switch (cp) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out.append(shown, i, n);
        }
        i += n;
    }
    return out;
}

void AddJsonQuoted(std::string& out, const std::string& utf8) {
    out += '"';
    for (size_t i = 0; i < utf8.size();) {
        // A run of printable ASCII but " and \ goes at once.
        size_t plain = i;
        while (plain < utf8.size() && utf8[plain] >= 0x20 && utf8[plain] < 0x7F && utf8[plain] != '"' &&
               utf8[plain] != '\\')
            ++plain;
        out.append(utf8, i, plain - i);
        if ((i = plain) == utf8.size()) break;
        uint32_t cp = 0;
        const size_t n = Utf8Sequence(utf8, i, &cp);
        if (n == 0) {
            out += "\xEF\xBF\xBD";   // U+FFFD
            ++i;
            continue;
        }
        switch (cp) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (IsControl(cp)) AddEscape(out, "\\u%04x", cp);
            else out.append(utf8, i, n);
        }
        i += n;
    }
    out += '"';
}

std::string JsonQuoted(const std::string& utf8) {
    std::string out;
    AddJsonQuoted(out, utf8);
    return out;
}

namespace {

// The text cut after kShownChars characters, each length bytes long.
std::string Cut(const std::string& text, size_t (*length)(const std::string&, size_t)) {
    size_t at = 0, chars = 0;
    while (at < text.size() && chars < kShownChars) {
        at += length(text, at);
        ++chars;
    }
    if (at == text.size()) return text;
    size_t total = chars;
    for (size_t rest = at; rest < text.size(); ++total) rest += length(text, rest);
    return text.substr(0, at) + "... (" + Thousands(total) + " characters)";
}

size_t OneByte(const std::string&, size_t) { return 1; }

}  // namespace

std::string DosCut(const std::string& cp437) { return Cut(cp437, OneByte); }
std::string HostCut(const std::string& bytes) { return Cut(bytes, Utf8CharLength); }
std::string DosBrief(const std::string& cp437) { return DosShown(DosCut(cp437)); }
std::string HostBrief(const std::string& bytes) { return HostShown(HostCut(bytes)); }

std::string Thousands(uint64_t n) {
    const std::string digits = std::to_string(n);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}
