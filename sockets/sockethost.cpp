/*
 * Holds the one host pointer, null until SetInstance is called.
 */
#include "sockets/sockethost.h"

namespace {
CSocketHost *g_host = nullptr;
}

CSocketHost *CSocketHost::Instance() { return g_host; }
void CSocketHost::SetInstance(CSocketHost *host) { g_host = host; }
