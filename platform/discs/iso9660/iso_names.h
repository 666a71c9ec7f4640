// The DOS name of an ISO 9660 directory record's file identifier, as the
// CD-ROM redirector gives it: the ";1" version and a trailing dot dropped,
// upper case, the part before the first dot cut to 8 characters and the part
// after it (up to a further dot) to 3.
#pragma once
#include <stddef.h>

#include <string>

// Empty when DOS would show none.
std::string IsoDosName(const char* identifier, size_t length);

// The same into name, for the lister's every record: its length (0 for
// none). name has room for kIsoDosNameRoom bytes; when the identifier is
// kIsoIdentifierRead characters or shorter, that many bytes of it must be
// readable (they are looked at all at once).
const size_t kIsoDosNameRoom = 16;
const size_t kIsoIdentifierRead = 16;
size_t IsoDosNameInto(const char* identifier, size_t length, char* name);
