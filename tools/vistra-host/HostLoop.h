// The host's message loop pieces: the toolkit's pre-translation (its key
// filters) before dispatch, as a DuiLib host's loop does. UI thread.
#pragma once

#include <functional>

#include "Win32.h"

// Runs messages until 'done' holds or 'milliseconds' pass; returns 'done()'.
bool PumpMessagesUntil(const std::function<bool()>& done, DWORD milliseconds);
void PumpMessagesFor(DWORD milliseconds);
