/* The only file that sees the C library's <regex.h>. */
#include "Regex2Posix.h"

#include <regex.h>
#include <stdlib.h>

/* Values of regex2.h (REGEX2_*), kept apart from the C library's REG_* here. */
enum {
  /* The same numbers serve different roles in each group (kExtended and kNotBol are both 1,
     kNoMatch is 1 too), so each value is only meaningful to the function that tests it. */
  kExtended = 1,
  kIcase = 2,
  kNewline = 4,
  kNosub = 8,
  kNotBol = 1,
  kNotEol = 2,
  kNoMatch = 1,
  kBadPattern = 2,
  kOutOfMemory = 12,
};

static int CompileFlags(int cflags) {
  int flags = 0;
  /* Each regex2 bit becomes its REG_* bit and any other bit is dropped; for example, cflags 3
     gives REG_EXTENDED | REG_ICASE. */
  if (cflags & kExtended) flags |= REG_EXTENDED;
  if (cflags & kIcase) flags |= REG_ICASE;
  if (cflags & kNewline) flags |= REG_NEWLINE;
  if (cflags & kNosub) flags |= REG_NOSUB;
  return flags;
}

static int ExecuteFlags(int eflags) {
  int flags = 0;
  if (eflags & kNotBol) flags |= REG_NOTBOL;
  if (eflags & kNotEol) flags |= REG_NOTEOL;
  return flags;
}

void* Regex2PosixCompile(const char* pattern, int cflags, int* result, size_t* subexpressions) {
  /* The regex_t lives on the heap so callers hold only an opaque pointer, which Regex2PosixFree
     must release. */
  regex_t* compiled = malloc(sizeof *compiled);
  if (!compiled) {
    *result = kOutOfMemory;
    return NULL;
  }
  const int error = regcomp(compiled, pattern, CompileFlags(cflags));
  if (error != 0) {
    free(compiled);
    *result = error == REG_ESPACE ? kOutOfMemory : kBadPattern;
    return NULL;
  }
  *subexpressions = compiled->re_nsub;
  *result = 0;
  return compiled;
}

int Regex2PosixExecute(const void* compiled, const char* text, size_t nmatch, long long* starts,
                       long long* ends, int eflags) {
  enum { kMaxMatches = 32 };
  regmatch_t matches[kMaxMatches];
  /* At most 32 slots reach regexec; with nmatch 40, entries 32 to 39 are written as -1. */
  const size_t wanted = nmatch < kMaxMatches ? nmatch : kMaxMatches;
  /* Entries the library leaves alone (REG_NOSUB, unused groups) read as no match. */
  for (size_t i = 0; i < wanted; ++i) matches[i].rm_so = matches[i].rm_eo = -1;
  const int error = regexec((const regex_t*)compiled, text, wanted, matches, ExecuteFlags(eflags));
  if (error == REG_NOMATCH) return kNoMatch;
  if (error != 0) return error == REG_ESPACE ? kOutOfMemory : kBadPattern;
  for (size_t i = 0; i < nmatch; ++i) {
    starts[i] = i < wanted ? matches[i].rm_so : -1;
    ends[i] = i < wanted ? matches[i].rm_eo : -1;
  }
  return 0;
}

void Regex2PosixFree(void* compiled) {
  /* A null pointer is accepted, so the null from a failed compile can be passed here. */
  if (!compiled) return;
  regfree((regex_t*)compiled);
  free(compiled);
}
