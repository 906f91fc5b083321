/* Bridge to the C library's regular expressions. Kept free of both regex
 * headers so the exported names and the C library's types never meet in one
 * translation unit. Flags and results use the values of regex2.h. */
#ifndef VISTRA_REGEX2_POSIX_H
#define VISTRA_REGEX2_POSIX_H

#include <stddef.h>

/* Returns the compiled pattern (free with Regex2PosixFree) or null with
 * *result set; *subexpressions receives the group count. */
void* Regex2PosixCompile(const char* pattern, int cflags, int* result, size_t* subexpressions);
/* starts/ends hold nmatch entries each (may be null when nmatch is 0). */
int Regex2PosixExecute(const void* compiled, const char* text, size_t nmatch, long long* starts,
                       long long* ends, int eflags);
void Regex2PosixFree(void* compiled);

#endif
