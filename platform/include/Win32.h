// The Win32 subset the system is written against. Code outside platform/
// includes this header only; on Windows it would include <windows.h> instead.
#pragma once

#include "CodePage.h"
#include "Environment.h"
#include "FileMapping.h"
#include "LastError.h"
#include "Module.h"
#include "Process.h"
#include "RuntimeDirectory.h"
#include "Sync.h"
#include "Time.h"
#include "WinTypes.h"
#include "Window.h"
