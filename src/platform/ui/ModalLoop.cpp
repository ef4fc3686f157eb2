#include "platform/ui/ModalLoop.h"

namespace {
// The UI is one thread: a plain count suffices.
int g_depth = 0;
}  // namespace

TModalLoop::TModalLoop() { ++g_depth; }
TModalLoop::~TModalLoop() { --g_depth; }
bool TModalLoop::Open() { return g_depth > 0; }
