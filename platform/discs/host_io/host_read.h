// A host file's bytes read as if no signal could break a read off: a read
// that a signal breaks (EINTR) is made again, whatever the file.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

// One read(2) of up to count bytes: what it gives, or -1 with errno.
ssize_t ReadRetried(int fd, void* dst, size_t count);
// Reads count bytes at offset, read after read, until they are all read or
// the file ends: how many were read, fewer at the file's end or before a
// read that failed, whose errno *error (when given) then holds (0 when none
// failed).
size_t PreadFull(int fd, void* dst, size_t count, uint64_t offset, int* error = nullptr);
