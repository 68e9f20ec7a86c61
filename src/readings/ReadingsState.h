#pragma once

// Values of the reading windows; filled in by the readings subsystem.
struct ReadingsState {};
