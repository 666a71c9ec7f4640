// Text from a disc or from the host made safe to print: nothing in it can
// reach a terminal as a control character, raw.
#pragma once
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
// escaped, and any control character that is left shown as '?'.
std::string XmlEscaped(const std::string& shown);
