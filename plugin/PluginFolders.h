// The per-user folders where the WebKit engine keeps what it writes, and
// the environment that keeps GTK, WebKit and Mesa inside them:
//
//   data  = $XDG_DATA_HOME/vistra/zellplugin  (else ~/.local/share/...)
//           webkit/       cookies (cookies.sqlite), local storage, IndexedDB ...
//           xdg-data/     $XDG_DATA_HOME of the plugin and its engine processes
//   cache = $XDG_CACHE_HOME/vistra/zellplugin (else ~/.cache/...)
//           webkit/       the HTTP cache and other caches
//           mesa/         $MESA_SHADER_CACHE_DIR
//           xdg-cache/    $XDG_CACHE_HOME of the plugin and its engine processes
//
// and, when $XDG_RUNTIME_DIR is unset, <runtime directory>/xdg-runtime (else
// GLib would fall back to a folder under ~/.cache); the runtime directory of
// the node network is then pinned with $VISTRA_RUNTIME_DIR, since it would
// otherwise follow $XDG_RUNTIME_DIR. Folders are made 0700.
//
// Call Prepare on the main thread before GTK starts and before any other
// thread exists (it changes the environment).
#pragma once

#include <string>

struct PluginFolders {
  std::string data;
  std::string cache;

  // Empty folders (with a log line) when no home folder is known or they
  // cannot be made; the engine then keeps its data in memory only.
  static PluginFolders Prepare();
  bool Usable() const { return !data.empty() && !cache.empty(); }
};
