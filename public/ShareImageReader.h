// Opens a shared frame image by name and copies it into private memory, so
// the writer may reuse its mapping as soon as the answer naming it has been
// read. The mapping comes from another process and is not trusted: a version
// other than 1, a stride below width x 4, sizes whose product overflows, or
// a mapping shorter than its header says are refused.
//
// UI thread only. Open once; Close makes the reader reusable.
#pragma once

#include "ShareImage.h"

class ShareImageReader : public ShareImage {
 public:
  ShareImageReader() = default;
  ~ShareImageReader() override = default;

  bool Open(const std::u16string& name);

 private:
  bool Copy();
  bool CopyFrom(const BYTE* view, SIZE_T mappingSize);
};
