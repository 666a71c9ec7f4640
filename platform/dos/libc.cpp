// The few C library functions the compiler and the core call, for the
// freestanding DOS build. String instructions with 16-bit addresses: the
// program lives in one segment, and ES = DS.
#include <stddef.h>
#include <stdint.h>

extern "C" {

// Whole double words first, then the rest: a string instruction costs per
// repetition, so four bytes a turn is four times cheaper.
void* memcpy(void* dst, const void* src, size_t n) {
    void* d = dst;
    size_t words = n >> 2, rest = n & 3;
    asm volatile("rep movsl\n\t"
                 "movl %3, %%ecx\n\t"
                 "rep movsb"
                 : "+D"(d), "+S"(src), "+c"(words)
                 : "r"(rest)
                 : "memory");
    return dst;
}

void* memset(void* dst, int value, size_t n) {
    void* d = dst;
    uint32_t v = (uint8_t)value * 0x01010101u;
    size_t words = n >> 2, rest = n & 3;
    asm volatile("rep stosl\n\t"
                 "movl %3, %%ecx\n\t"
                 "rep stosb"
                 : "+D"(d), "+c"(words)
                 : "a"(v), "r"(rest)
                 : "memory");
    return dst;
}

void* memmove(void* dst, const void* src, size_t n) {
    if ((uintptr_t)dst <= (uintptr_t)src || (uintptr_t)dst >= (uintptr_t)src + n)
        return memcpy(dst, src, n);
    // Overlapping with the destination above: copy backwards.
    const char* s = (const char*)src + n - 1;
    char* d = (char*)dst + n - 1;
    asm volatile("std\n\t"
                 "rep movsb\n\t"
                 "cld"
                 : "+D"(d), "+S"(s), "+c"(n)
                 :
                 : "memory");
    return dst;
}

int memcmp(const void* a, const void* b, size_t n) {
    const uint8_t* p = (const uint8_t*)a;
    const uint8_t* q = (const uint8_t*)b;
    for (; n; --n, ++p, ++q)
        if (*p != *q) return *p < *q ? -1 : 1;
    return 0;
}

size_t strlen(const char* s) {
    const char* p = s;
    while (*p) ++p;
    return (size_t)(p - s);
}

}
