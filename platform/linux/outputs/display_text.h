// Text from a disc or from the host made safe to print: nothing in it can
// reach a terminal, a JSON reader or a browser as a control character, raw
// (C0, DEL or C1), nor as bytes that are no UTF-8. The one place of each
// output's escaping rule, and of how long a text is shown before it is cut.
#pragma once
#include <stdint.h>

#include <string>

// A DOS text (code page 437: a path, a label, a log line) as UTF-8, every
// control character (00h..1Fh, 7Fh) shown as '?', as the program shows it.
std::string DosShown(const std::string& cp437);
// A DOS text as UTF-8 character for character, control characters kept as
// their code points: for JSON, which escapes them.
std::string DosUtf8(const std::string& cp437);
// A host text (a path, the host's words): valid UTF-8 is kept, but for its
// control characters (C0, DEL and C1), which are written as \xHH (\u0080
// and up as \u00HH); a byte that is no part of valid UTF-8 is written as \xHH too,
// and so is a backslash that would read as one of those ("\x" becomes "\x5Cx").
std::string HostShown(const std::string& bytes);
// A text shown as above (UTF-8 from DosShown or HostShown) made safe inside
// XML and HTML, as element text or a quoted attribute: &, <, >, " and '
// escaped, and any control character that is left (C0, DEL, C1) or byte
// that is no part of valid UTF-8 shown as '?'.
std::string XmlEscaped(const std::string& shown);
// A text (UTF-8; a DOS text through DosUtf8 first) as a quoted JSON
// string: " and \ escaped, every control character (C0, DEL and C1) as
// \u00XX (\b, \f, \n, \r, \t as such), a byte that is no part of valid
// UTF-8 as U+FFFD.
std::string JsonQuoted(const std::string& utf8);
// The same appended to out.
void AddJsonQuoted(std::string& out, const std::string& utf8);

// A text longer than this many characters is shown cut in a line of the
// text report or the page; the JSON report keeps it whole.
const size_t kShownChars = 200;
// Its first kShownChars characters and "... (104,857,600 characters)"; a
// text no longer, as it is. A DOS text's characters are its bytes, a host
// text's its UTF-8 characters (a byte that is none counts as one).
std::string DosCut(const std::string& cp437);
std::string HostCut(const std::string& bytes);
// Cut, then shown (DosShown, HostShown): for a line of a report.
std::string DosBrief(const std::string& cp437);
std::string HostBrief(const std::string& bytes);

// 1234567 as "1,234,567".
std::string Thousands(uint64_t n);
