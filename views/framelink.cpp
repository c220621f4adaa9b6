/*
 * Keeps the registered frame without owning it; null until SetInstance is called.
 */
#include "views/framelink.h"

namespace {
CFrameLink *g_frame = nullptr;
}

CFrameLink *CFrameLink::Instance() { return g_frame; }
void CFrameLink::SetInstance(CFrameLink *frame) { g_frame = frame; }
