/*
 * Implements the control that stands in for a browser control hosted by the plugin. Init asks the
 * plugin to create it and keeps the returned id, while SetPos and DisplayChange send its bounds
 * and visibility. Snapshot mode swaps the live window for a bitmap copied from a shared image.
 * Requests go out through PluginRequest, and the calls that need an answer wait with fixed limits.
 * The stored id ties every later request to the plugin's control, so Init and RecreateRemote clear
 * it before they ask again.
 */
#include "RemoteUI.h"

#include <cstring>

#include "ExternalPluginBridge.h"
#include "PluginExternal.h"
#include "PluginRequest.h"
#include "RemoteControlProxy.h"
#include "ShareImageReader.h"
#include "TextConvert.h"
#include "Tracer.h"

using namespace PluginExternal;

namespace {

// Wait limits in milliseconds; Await counts each of them from its request's Send.
constexpr UINT kCreateWait = 10000;
constexpr UINT kCloseCheckWait = 10000;
constexpr UINT kSnapshotWait = 1000;

}  // namespace

IRemoteControlUI* CActiveXRemoteProxy::CreateControl() {
  return new (std::nothrow) CRemoteActiveXControlUI();
}

CRemoteActiveXControlUI::CRemoteActiveXControlUI() = default;

CRemoteActiveXControlUI::~CRemoteActiveXControlUI() {
  TRACE_SCOPE();
  DestoryRemote();
}

LPCTSTR CRemoteActiveXControlUI::GetClass() const { return kClassName; }

LPVOID CRemoteActiveXControlUI::GetInterface(LPCTSTR name) {
  if (name && std::u16string_view(name) == kClassName) return this;
  return CControlUI::GetInterface(name);
}

void CRemoteActiveXControlUI::Init() {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  m_snapshot.reset();
  // The id is cleared first, so a failed create leaves none behind and DestoryRemote then sends
  // nothing.
  std::memset(m_remoteId, 0, sizeof m_remoteId);
  CControlUI::Init();
  CreateRemoteControl();
}

bool CRemoteActiveXControlUI::CreateRemoteControl() {
  TRACE_SCOPE();
  CreateControlReq request(kNewRequest);
  UINT flags = 0;
  // Flags come from the noborder and noscroll attributes, so SetAttribute must have run before
  // Init for them to take effect.
  if (m_noBorder) flags |= kCreateFlagNoBorder;
  if (m_noScroll) flags |= kCreateFlagNoScroll;
  request.SetFlags(flags);
  request.SetParentWindow(m_pManager ? m_pManager->GetPaintWindow() : nullptr);
  // The send result is not checked; only the wait's outcome decides success.
  PluginRequest::Send(request);
  CreateControlRsp response;
  if (!PluginRequest::Await(request, response, kCreateWait)) {
    LOG_ERROR("RACU I wait time out");
    return false;
  }
  // The id is cut to 32 characters to fit the 33-byte buffer with its terminator; for example, a
  // 40-character id keeps its first 32.
  const std::string id = response.GetControlId().substr(0, sizeof m_remoteId - 1);
  std::memcpy(m_remoteId, id.c_str(), id.size() + 1);
  return true;
}

void CRemoteActiveXControlUI::SetPos(RECT rc, bool needInvalidate) {
  VISTRA_CHECK_THREAD(m_threadChecker);
  CControlUI::SetPos(rc, needInvalidate);
  // The plugin window is shown only outside snapshot mode, so a layout pass during a move keeps it
  // hidden behind the bitmap.
  SetRemoteControlPos(!m_snapshot);
}

bool CRemoteActiveXControlUI::SetRemoteControlPos(bool show) {
  TRACE_SCOPE();
  SetControlInfoReq request(kNewRequest);
  request.SetControlId(m_remoteId);
  const RECT& item = GetPos();
  // Bounds go out as left, top, width and height; a rect from (10,20) to (110,70) becomes 10, 20,
  // 100, 50.
  request.SetBounds(item.left, item.top, item.right - item.left, item.bottom - item.top);
  request.SetShowCommand(show ? kShowCommandShow : kShowCommandHide);
  LOG_DEBUG("%d %d %d %d", static_cast<int>(item.left), static_cast<int>(item.top),
            static_cast<int>(item.right - item.left), static_cast<int>(item.bottom - item.top));
  PluginRequest::Send(request);
  return true;
}

void CRemoteActiveXControlUI::DisplayChange(bool show) {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  SetRemoteControlPos(show);
}

void CRemoteActiveXControlUI::DestoryRemote() {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  if (!ExternalPluginBridge::GetInstance()) return;
  // No id, no control in the plugin: nothing to close, and no reason to
  // wait for a plugin to start.
  if (m_remoteId[0] == '\0') return;
  CloseControlReq request(kNewRequest);
  request.SetControlId(m_remoteId);
  PluginRequest::Send(request);
}

bool CRemoteActiveXControlUI::RecreateRemote() {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  m_snapshot.reset();
  std::memset(m_remoteId, 0, sizeof m_remoteId);
  if (!CreateRemoteControl()) return false;
  // False when the create wait times out; after a success the new control is placed and shown at
  // once.
  return SetRemoteControlPos(true);
}

bool CRemoteActiveXControlUI::CloseCheck() {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  IeCloseReq request(kNewRequest);
  // Without a bridge nothing is sent, yet the wait still runs.
  if (ExternalPluginBridge::GetInstance()) PluginRequest::Send(request);
  IeCloseRsp response;
  if (!PluginRequest::Await(request, response, kCloseCheckWait)) {
    LOG_ERROR("check close I wait time out");
    // A missing answer counts as may close, so a plugin that does not answer does not hold the
    // host open.
    return true;
  }
  return response.GetCloseFlag();
}

void CRemoteActiveXControlUI::ShowDevTools(UINT) {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  WebbrowserShowDevtoolsReq request(kNewRequest);
  request.SetControlId(m_remoteId);
  request.SetShow(true);
  request.SetValues(0, 0);
  PluginRequest::Send(request);
}

HWND CRemoteActiveXControlUI::GetWindow() {
  return m_pManager ? m_pManager->GetPaintWindow() : nullptr;
}

// Empty until a create has succeeded.
std::string CRemoteActiveXControlUI::GetRemoteId() { return m_remoteId; }

void CRemoteActiveXControlUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  const std::u16string_view key = name ? name : u"";
  // Only the exact text "true" sets a flag, and anything else, null included, clears it; every
  // attribute still reaches the base class.
  const bool isTrue = value && std::u16string_view(value) == u"true";
  if (key == u"noborder") m_noBorder = isTrue;
  if (key == u"noscroll") m_noScroll = isTrue;
  CControlUI::SetAttribute(name, value);
}

LRESULT CRemoteActiveXControlUI::TranslateAccelerator(MSG*) { return E_NOTIMPL; }

void CRemoteActiveXControlUI::DoPaint(Gdiplus::Graphics& graphics, const RECT& paint) {
  VISTRA_CHECK_THREAD(m_threadChecker);
  if (!IsVisible()) return;
  // This also stores the visible part in m_rcPaint, and nothing is drawn when the control is off
  // the paint area.
  if (!IntersectRect(&m_rcPaint, &paint, &GetPos())) return;
  // Without a snapshot the plugin's window covers the area.
  if (!m_snapshot) return;
  const RECT& item = GetPos();
  // The bitmap is drawn at the control's top-left at its own size, not stretched to the control.
  graphics.DrawImage(m_snapshot.get(), item.left, item.top,
                     static_cast<INT>(m_snapshot->GetWidth()),
                     static_cast<INT>(m_snapshot->GetHeight()));
}

void CRemoteActiveXControlUI::StartSnapshootMode() {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  // A running snapshot is ended first, which shows the plugin window again before the new request
  // goes out.
  if (m_snapshot) StopSnapshootMode();
  GetControlSnapshootReq request(kNewRequest);
  request.SetControlId(m_remoteId);
  PluginRequest::Send(request);
  GetControlSnapshootRsp response;
  // On timeout no bitmap is made, and the plugin window stays shown.
  if (!PluginRequest::Await(request, response, kSnapshotWait)) {
    LOG_ERROR("RACU SSM wait time out");
    return;
  }
  // The response's control-id field carries the name of the shared image, converted to UTF-16 for
  // the reader.
  TakeSnapshot(Utf8ToUtf16(response.GetControlId()));
}

void CRemoteActiveXControlUI::TakeSnapshot(const std::u16string& imageName) {
  ShareImageReader reader;
  if (!reader.Open(imageName)) {
    TLOGW(kTraceError, u"Open share image for %s failed.", imageName.c_str());
    reader.Close();
    return;
  }
  if (const ShareImageData* data = reader.ImageData()) {
    const auto width = static_cast<INT>(data->header.width);
    const auto height = static_cast<INT>(data->header.height);
    // Size comes from the shared header, in 32-bit ARGB; if the lock below fails, the bitmap is
    // still kept and still marks snapshot mode.
    m_snapshot = std::make_unique<Gdiplus::Bitmap>(width, height, PixelFormat32bppARGB);
    Gdiplus::Rect whole(0, 0, width, height);
    Gdiplus::BitmapData locked{};
    if (m_snapshot->LockBits(&whole, Gdiplus::ImageLockModeWrite, PixelFormat32bppARGB, &locked) ==
        Gdiplus::Ok) {
      // Rows are copied with each side's own stride.
      for (UINT y = 0; y < locked.Height; ++y) {
        // Each row copies locked.Stride bytes: at width 100 that is 400 bytes, written at y times
        // Stride and read at y times header.stride.
        std::memcpy(static_cast<BYTE*>(locked.Scan0) + static_cast<size_t>(locked.Stride) * y,
                    data->pixels + static_cast<size_t>(data->header.stride) * y,
                    static_cast<size_t>(locked.Stride));
      }
      m_snapshot->UnlockBits(&locked);
    } else {
      TLOGW(kTraceWarning, u"image LockBits failed.");
    }
  }
  // Repaint so that DoPaint draws the bitmap, then hide the plugin window behind it.
  Invalidate();
  SetRemoteControlPos(false);
  reader.Close();
}

void CRemoteActiveXControlUI::StopSnapshootMode() {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  // The plugin window is shown before the bitmap is dropped.
  SetRemoteControlPos(true);
  m_snapshot.reset();
}
