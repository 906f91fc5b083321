// The Win32 subset the system is written against. Code outside platform/
// includes this header only; on Windows it would include <windows.h> instead.
#pragma once

#include "Clipboard.h"
#include "CodePage.h"
#include "Environment.h"
#include "FileMapping.h"
#include "Input.h"
#include "LastError.h"
#include "Module.h"
#include "NativeWindow.h"
#include "Paint.h"
#include "Process.h"
#include "RuntimeDirectory.h"
#include "Sync.h"
#include "Time.h"
#include "WinTypes.h"
#include "Window.h"
#include "WindowState.h"
