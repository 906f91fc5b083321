/* Interface of regex2.dll: POSIX extended/basic regular expressions.
 *
 * The library exports regcomp, regexec and regfree on its own binary
 * interface below. Callers resolve them at run time (LoadLibraryW and
 * GetProcAddress) through the function pointer types; the functions are not
 * declared here, so this header can sit beside the C library's <regex.h>.
 * regex2_t is a small handle whose compiled pattern lives in the library's
 * heap until regfree. A compiled pattern may serve several threads at once in
 * regexec; regcomp and regfree of one pattern need a single owner. */
#ifndef VISTRA_REGEX2_H
#define VISTRA_REGEX2_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef long long regex2_off_t;

typedef struct {
  size_t re_nsub; /* number of parenthesised subexpressions */
  void* re_impl;  /* owned by the library; null when not compiled */
} regex2_t;

typedef struct {
  regex2_off_t rm_so; /* -1 when the subexpression did not take part */
  regex2_off_t rm_eo;
} regex2_match_t;

/* The layout callers and the library share (LP64). */
#ifdef __cplusplus
#define REGEX2_STATIC_ASSERT static_assert
#else
#define REGEX2_STATIC_ASSERT _Static_assert
#endif
REGEX2_STATIC_ASSERT(sizeof(regex2_t) == 2 * sizeof(void*), "regex2_t layout");
REGEX2_STATIC_ASSERT(offsetof(regex2_t, re_impl) == sizeof(size_t), "regex2_t layout");
REGEX2_STATIC_ASSERT(sizeof(regex2_match_t) == 16, "regex2_match_t layout");
REGEX2_STATIC_ASSERT(offsetof(regex2_match_t, rm_eo) == 8, "regex2_match_t layout");

/* regcomp flags */
#define REGEX2_EXTENDED 1
#define REGEX2_ICASE 2
#define REGEX2_NEWLINE 4
#define REGEX2_NOSUB 8

/* regexec flags */
#define REGEX2_NOTBOL 1
#define REGEX2_NOTEOL 2

/* results */
#define REGEX2_NOERROR 0
#define REGEX2_NOMATCH 1
#define REGEX2_BADPAT 2
#define REGEX2_ESPACE 12

/* The exported entry points: "regcomp", "regexec", "regfree". */
typedef int (*regcomp_fn)(regex2_t* preg, const char* pattern, int cflags);
typedef int (*regexec_fn)(const regex2_t* preg, const char* string, size_t nmatch,
                          regex2_match_t* pmatch, int eflags);
typedef void (*regfree_fn)(regex2_t* preg);

#ifdef __cplusplus
}
#endif

#endif
