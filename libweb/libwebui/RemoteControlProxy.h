// The remote-control proxy the module object embeds: it names the plugin
// executable and, with web views, creates the controls that stand for
// browser instances in the plugin.
#pragma once

class IRemoteControlProxy {
 public:
  virtual ~IRemoteControlProxy() = default;
  virtual const char16_t* GetPluginName() = 0;
};

class CActiveXRemoteProxy : public IRemoteControlProxy {
 public:
  const char16_t* GetPluginName() override { return u"zellplugin.exe"; }
};
