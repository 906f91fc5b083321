/*
 * Defines the default icon id, which each CVistra construction sets.
 */
#include "Vistra.h"

int g_defaultWindowIconId = 0;

CVistra::CVistra() { g_defaultWindowIconId = 101; }
