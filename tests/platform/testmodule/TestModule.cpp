// A tiny library the module tests load by its Windows name.
extern "C" __attribute__((visibility("default"))) int VistraTestModuleAnswer() { return 42; }

extern "C" __attribute__((visibility("default"))) const void* VistraTestModuleAddress() {
  return reinterpret_cast<const void*>(&VistraTestModuleAnswer);
}
