#pragma once

// Values of the command console and the memory files; filled in by their subsystems.
struct ConsoleState {};
