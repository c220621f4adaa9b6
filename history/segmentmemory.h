#pragma once
// Memory for history segments: fixed, aligned blocks that may use huge pages. A few
// freed blocks are kept, already touched, for the next history that grows; more are lent
// to the kernel (MADV_FREE) and taken back while their pages are still there.
#include <cstddef>

constexpr size_t kSegmentSize = size_t(2) << 20;

// A block of kSegmentSize bytes, or nullptr when none can be had.
char *AllocSegment();
void FreeSegment(char *segment);
// Whether AllocSegment would give touched memory now; when not, helpers are making some.
// A thread that must not wait for the kernel's fresh pages holds off until then.
bool SegmentAtHand();
