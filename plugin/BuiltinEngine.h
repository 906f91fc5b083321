// The built-in engine: local pages without script (see MiniEngine), drawn
// by PageRenderer. Works with or without a display; the plugin uses it when
// no display answers or when $VISTRA_PLUGIN_ENGINE says "builtin".
//
// Main thread only.
#pragma once

#include "BrowserEngine.h"

class BuiltinEngine : public IBrowserEngine {
 public:
  const char* Name() const override { return "builtin"; }
  std::unique_ptr<IBrowserView> CreateView(const std::string& id, HWND host, UINT flags,
                                           IBrowserViewObserver& observer) override;
};
