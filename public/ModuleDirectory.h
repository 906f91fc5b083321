// Where the module lives. The module's files (config/, logs, plugin,
// libraries it loads) stand beside the module file; "the module" is the
// binary this code is linked into (the test executable in unit tests).
// Paths use '/' as separator, which Windows accepts as well.
#pragma once

#include <string>

#include "Win32.h"

HMODULE CurrentModule();
// Directory of the module file with a trailing '/', UTF-8.
std::string ModuleDirectory();
std::u16string ModuleDirectoryW();

// Tests that link the module's code into their own executable point the
// module directory at the product folder. An empty path clears it.
void SetModuleDirectoryForTesting(const std::string& directory);
