// `vistra-host window`: opens a web window through IWebUI for each page,
// waits for each document to complete, prints "title: <title>", saves what
// each window shows as PNG when asked, keeps the windows open a while, then
// closes everything. Meanwhile it prints what the pages send and answers
// their calls (HostPageMessages). UI thread (the thread that constructs it).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "HostPageMessages.h"
#include "HostSteps.h"

struct WebWindowOptions {
  std::vector<std::string> pages;
  std::string pngPath;  // empty: no picture
  int width = 0;        // 0: the module's default size
  int height = 0;
  int seconds = 0;  // how long the windows stay open
};

class WebWindowRun {
 public:
  WebWindowRun(HostSteps& host, WebWindowOptions options);
  // Exit code: 0 when every page showed, 1 otherwise.
  int Run();

  // A file path becomes a file:// URL; URLs stay as they are. Empty when the
  // file does not exist.
  static std::string PageUrl(const std::string& page);
  // The picture of page 'index' of 'count': the path itself for one page,
  // else the path with "-<index + 1>" before its extension.
  static std::string PngPathFor(const std::string& path, size_t index, size_t count);

 private:
  bool OpenAll();
  bool AwaitTitles();
  void SavePictures();
  void CloseAll();

  HostSteps& m_host;
  WebWindowOptions m_options;
  std::vector<std::u16string> m_urls;
  std::vector<IWebWindow*> m_windows;
  std::unique_ptr<HostPageMessages> m_pageMessages;
};
