#include "ShareImage.h"

#include "Tracer.h"

ShareImage::~ShareImage() {
  Close();
  m_name.clear();
}

void ShareImage::Close() {
  TRACE_SCOPE();
  if (m_hFile) {
    CloseHandle(m_hFile);
    m_hFile = nullptr;
  }
  m_pImageData = nullptr;
  m_block.reset();
}
