/* The exported entry points, on the library's own regex2_t. */
#include <stdlib.h>

#include "Regex2Posix.h"
#include "regex2.h"

#define REGEX2_EXPORT __attribute__((visibility("default")))

/* Default visibility exports these POSIX-named symbols from the library. */
REGEX2_EXPORT int regcomp(regex2_t* preg, const char* pattern, int cflags);
REGEX2_EXPORT int regexec(const regex2_t* preg, const char* string, size_t nmatch,
                          regex2_match_t pmatch[], int eflags);
REGEX2_EXPORT void regfree(regex2_t* preg);

int regcomp(regex2_t* preg, const char* pattern, int cflags) {
  if (!preg || !pattern) return REGEX2_BADPAT;
  /* Reset first so that a failed compile leaves a preg that regexec rejects. */
  preg->re_nsub = 0;
  preg->re_impl = NULL;
  /* The error returned if the compiler gives back null without setting one. */
  int result = REGEX2_ESPACE;
  size_t subexpressions = 0;
  void* compiled = Regex2PosixCompile(pattern, cflags, &result, &subexpressions);
  if (!compiled) return result;
  preg->re_nsub = subexpressions;
  preg->re_impl = compiled;
  return REGEX2_NOERROR;
}

int regexec(const regex2_t* preg, const char* string, size_t nmatch, regex2_match_t pmatch[],
            int eflags) {
  if (!preg || !preg->re_impl || !string) return REGEX2_BADPAT;
  /* A null pmatch is treated as nmatch 0: match or no match, with no positions. */
  if (!pmatch) nmatch = 0;
  long long* starts = NULL;
  long long* ends = NULL;
  /* Offsets are gathered in long long buffers and copied into pmatch only on success, so a failed
     match leaves pmatch untouched. */
  if (nmatch > 0) {
    starts = calloc(nmatch, sizeof *starts);
    ends = calloc(nmatch, sizeof *ends);
    if (!starts || !ends) {
      free(starts);
      free(ends);
      return REGEX2_ESPACE;
    }
  }
  const int result = Regex2PosixExecute(preg->re_impl, string, nmatch, starts, ends, eflags);
  if (result == REGEX2_NOERROR) {
    for (size_t i = 0; i < nmatch; ++i) {
      pmatch[i].rm_so = starts[i];
      pmatch[i].rm_eo = ends[i];
    }
  }
  free(starts);
  free(ends);
  return result;
}

void regfree(regex2_t* preg) {
  if (!preg) return;
  Regex2PosixFree(preg->re_impl);
  /* Cleared so that a later regexec on this preg returns REGEX2_BADPAT. */
  preg->re_impl = NULL;
  preg->re_nsub = 0;
}
