#include "BrowserControl.h"

BrowserControl::BrowserControl(std::string id, HWND parent, UINT flags,
                               std::unique_ptr<IBrowserView> view)
    : m_id(std::move(id)), m_parent(parent), m_flags(flags), m_view(std::move(view)) {}

BrowserControl::~BrowserControl() {
  // The page goes first: a snapshot being taken must not outlive its writer.
  m_view.reset();
  m_snapshot.Release();
}

void BrowserControl::SetPlacement(const ControlPlacement& placement) {
  m_placement = placement;
  m_view->Place(placement);
}
