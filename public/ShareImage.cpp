/*
 * Keeps one process-wide spare allocation: Close hands the current copy's block back through
 * KeepBlock, and the next copy takes it through TakeBlock instead of allocating again. Close also
 * closes any mapping handle and clears the data pointer; the destructor runs it too.
 */
#include "ShareImage.h"

#include <mutex>
#include <new>

#include "Tracer.h"

namespace {

struct SpareBlock {
  std::mutex mutex;
  std::unique_ptr<BYTE[]> block;
  size_t capacity = 0;
};

SpareBlock& Spare() {
  // Allocated once and never deleted, so the spare is not destroyed while other static objects
  // shut down.
  static auto* spare = new SpareBlock;
  return *spare;
}

}  // namespace

std::unique_ptr<BYTE[]> ShareImage::TakeBlock(size_t size, size_t* capacity) {
  {
    SpareBlock& spare = Spare();
    std::lock_guard lock(spare.mutex);
    // A spare smaller than the request stays kept; for example, a 4 MiB spare and an 8 MiB request
    // fall through to a fresh allocation of exactly 8 MiB.
    if (spare.block && spare.capacity >= size) {
      *capacity = spare.capacity;
      spare.capacity = 0;
      return std::move(spare.block);
    }
  }
  *capacity = size;
  // nothrow yields null on failure instead of throwing, so callers must test the result.
  return std::unique_ptr<BYTE[]>(new (std::nothrow) BYTE[size]);
}

void ShareImage::KeepBlock(std::unique_ptr<BYTE[]> block, size_t capacity) {
  SpareBlock& spare = Spare();
  std::lock_guard lock(spare.mutex);
  // A block replaces the spare only when it is at least as large, so the larger of the two is kept
  // and the other is freed here; after a Take the spare's capacity is 0, so any block is accepted.
  if (block && capacity >= spare.capacity) {
    spare.block = std::move(block);
    spare.capacity = capacity;
  }
}

ShareImage::~ShareImage() {
  Close();
  m_name.clear();
}

void ShareImage::Close() {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  if (m_hFile) {
    CloseHandle(m_hFile);
    m_hFile = nullptr;
  }
  m_pImageData = nullptr;
  KeepBlock(std::move(m_block), m_blockSize);
  m_blockSize = 0;
}
