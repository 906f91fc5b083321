#include "BuiltinEngine.h"

#include "BuiltinView.h"

// The border and scroll flags mean nothing to a page without scroll bars or frame.
std::unique_ptr<IBrowserView> BuiltinEngine::CreateView(const std::string& id, HWND host, UINT,
                                                        IBrowserViewObserver& observer) {
  return BuiltinView::Create(id, host, observer);
}
