#pragma once

// Setup image and memory-table hand-over values; filled in by the memory subsystem.
struct MemoryState {};
