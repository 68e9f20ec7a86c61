#pragma once

// Values of the memory-file features; filled in by the nvmfiles subsystem.
struct FilesState {};
