// The factory of remote browser controls that the module object holds and
// hands to every web view; it also names the plugin executable.
#pragma once

class IRemoteControlUI;

// Slot order is part of the interface.
class IRemoteControlProxy {
 public:
  virtual ~IRemoteControlProxy() = default;
  // A new control (owned by whoever puts it into a layout), null when it
  // cannot be made.
  virtual IRemoteControlUI* CreateControl() = 0;
  virtual const char16_t* GetPluginName() = 0;
};

class CActiveXRemoteProxy : public IRemoteControlProxy {
 public:
  IRemoteControlUI* CreateControl() override;
  const char16_t* GetPluginName() override { return u"zellplugin.exe"; }
};
