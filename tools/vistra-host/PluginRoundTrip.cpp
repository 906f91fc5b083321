/*
 * Sends plugin requests through the module's communicator. Each request is a fresh object sent
 * with SendMessageW and paired with its answer by WaitResponse under a timeout. ShowPage chains
 * create control, navigate, title polling and close on one control id, printing every step.
 */
#include "PluginRoundTrip.h"

#include <chrono>
#include <cstdio>

#include "PluginExternal.h"
#include "TextConvert.h"

using namespace PluginExternal;

namespace {

// Fractional milliseconds on the steady clock, so changes to the wall clock do not skew timings.
double MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

}  // namespace

// The time covers both sending and waiting up to 10 s; a failed exchange prints close flag 0.
bool PluginRoundTrip::AskCloseAndTime(const char* label) {
  const auto start = std::chrono::steady_clock::now();
  IeCloseReq request(kNewRequest);
  IeCloseRsp response;
  const bool ok = m_communicator->SendMessageW(&request) &&
                  m_communicator->WaitResponse(&request, &response, 10000);
  std::printf("%s: %s in %.2f ms (close flag %d)\n", label, ok ? "answered" : "FAILED",
              MillisecondsSince(start), ok && response.GetCloseFlag() ? 1 : 0);
  return ok;
}

bool PluginRoundTrip::ShowPage(const std::u16string& url) {
  CreateControlReq create(kNewRequest);
  CreateControlRsp created;
  if (!m_communicator->SendMessageW(&create) ||
      !m_communicator->WaitResponse(&create, &created, 10000)) {
    std::printf("create control: FAILED\n");
    return false;
  }
  const std::string controlId = created.GetControlId();
  std::printf("create control: %s\n", controlId.c_str());

  IeNavigateReq navigate(kNewRequest);
  navigate.SetControlId(controlId);
  navigate.SetUrl(url);
  MessageRsp navigated;
  // Success needs the send, an answer within 5 s and result 0. A failure is reported, but title
  // polling and closing still run.
  const bool navigateOk = m_communicator->SendMessageW(&navigate) &&
                          m_communicator->WaitResponse(&navigate, &navigated, 5000) &&
                          navigated.GetResult() == 0;
  std::printf("navigate %s: %s\n", Utf16ToUtf8(url).c_str(), navigateOk ? "ok" : "FAILED");

  // The navigate answer comes when loading starts; an engine that loads
  // asynchronously names the page by its address until its title is known.
  std::u16string pageTitle;
  bool titleOk = false;
  // Up to 50 tries, 100 ms apart. The loop stops on a failed exchange or on a non-empty title that
  // differs from the URL. If every try returns the URL, the URL is printed as the title and
  // titleOk stays true.
  for (int attempt = 0; attempt < 50; ++attempt) {
    IeGetTitleReq title(kNewRequest);
    title.SetControlId(controlId);
    IeGetTitleRsp titled;
    titleOk =
        m_communicator->SendMessageW(&title) && m_communicator->WaitResponse(&title, &titled, 2000);
    pageTitle = titled.GetTitle();
    if (!titleOk || (!pageTitle.empty() && pageTitle != url)) break;
    Sleep(100);
  }
  std::printf("title: %s\n", titleOk ? Utf16ToUtf8(pageTitle).c_str() : "(none)");

  CloseControlReq close(kNewRequest);
  close.SetControlId(controlId);
  // The close is sent without waiting for an answer and does not affect the result.
  m_communicator->SendMessageW(&close);
  return navigateOk && titleOk;
}
